/*
 * Merges one string variable into a minimal template and compares the whole output.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include "merge_fixture.h"

TEST(SmokeMerge, Variable)
{
    TRtfReport r;
    r.AddStringVariable("NOME", "Roma");
    EXPECT_EQ(mergetest::Merge(r, "{\\rtf1 Hello \\\\NOME\\\\!}"), "{\\rtf1 Hello \\lang0 Roma!}");
}
