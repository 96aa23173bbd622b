// The version rule: numeric comparison of MAJOR.MINOR with the program's "4.10".
#include <gtest/gtest.h>

#include "app/version.h"
#include "maintenance/version_rule.h"
#include "text/errors.h"

namespace {

// The offered version must be strictly greater, so "4.10" itself is not newer. Parts compare as
// whole numbers, not as decimal fractions or text: "4.9" is older because 9 is less than 10, and
// "4.010" equals 4.10 because leading zeros do not count.
TEST(VersionRule, ComparesMajorAndMinorAsNumbers)
{
    struct Row {
        const char* param;
        bool newer;
    };
    const Row rows[] = {
        {"4.10", false}, {"4.9", false},  {"4.09", false}, {"4.010", false}, {"3.99", false},
        {"0.0", false},  {"4.11", true},  {"5.0", true},   {"4.100", true},  {"10.1", true},
        // The minor number is at most 5 characters: "4.123456" reads as 4.12345.
        {"4.123456", true},
        {"65535.0", true}, {"4.65535", true},
        // Integer reading as the conversions do it: blanks before, "$" hexadecimal.
        {" 4.11", true}, {"$5.0", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        EXPECT_EQ(IsNewerVersion(r.param, ProgramVersion), r.newer);
    }
}

// The message quotes the part that failed, which shows where the split falls. It is made at the
// first dot, so "4.1.2" leaves '1.2' as the minor part, and "4" leaves an empty one. Text that is
// no integer and integers out of range give different messages.
TEST(VersionRule, MalformedParameterIsAConversionError)
{
    struct Row {
        const char* param;
        const char* message;
    };
    const Row rows[] = {
        {"4", "'' is not a valid integer value"},
        {"", "'' is not a valid integer value"},
        {"4.", "'' is not a valid integer value"},
        {".5", "'' is not a valid integer value"},
        {"4.x", "'x' is not a valid integer value"},
        {"v4.11", "'v4' is not a valid integer value"},
        {"4.11b", "'11b' is not a valid integer value"},
        {"4.1.2", "'1.2' is not a valid integer value"},
        // Parts beyond an unsigned 16-bit number are refused, never wrapped:
        // 4.65547 would otherwise read as 4.11 and 65540.0 as 4.0.
        {"4.65547", "'65547' is not a version number from 0 to 65535"},
        {"65540.11", "'65540' is not a version number from 0 to 65535"},
        {"4.-1", "'-1' is not a version number from 0 to 65535"},
        {"-65532.10", "'-65532' is not a version number from 0 to 65535"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        try {
            IsNewerVersion(r.param, ProgramVersion);
            // Reached only when the call returned normally; without it a malformed row that was
            // accepted would pass unnoticed.
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
    }
}

// Unlike IsNewerVersion, this parser answers false instead of throwing, and takes neither blanks,
// signs nor "$". Leading zeros are still accepted: "004.011" gives 4 and 11.
TEST(VersionRule, ReleaseVersionIsStrictMajorDotMinorUpTo65535)
{
    struct Row {
        const char* text;
        bool ok;
        unsigned major, minor;
    };
    const Row rows[] = {
        {"4.11", true, 4, 11},     {"0.0", true, 0, 0},      {"65535.65535", true, 65535, 65535},
        {"4.65536", false, 0, 0},  {"65536.0", false, 0, 0}, {"4.65547", false, 0, 0},
        {"4", false, 0, 0},        {"4.", false, 0, 0},      {".4", false, 0, 0},
        {"4.1.2", false, 0, 0},    {" 4.11", false, 0, 0},   {"4.-1", false, 0, 0},
        {"$5.0", false, 0, 0},     {"004.011", true, 4, 11}, {"123456.1", false, 0, 0},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.text);
        TVersionNumber v;
        // A mismatch ends the test here, so the numbers are not read after a parse that wrongly
        // failed.
        ASSERT_EQ(ParseReleaseVersion(r.text, v), r.ok);
        if (r.ok) {
            EXPECT_EQ(v.Major, r.major);
            EXPECT_EQ(v.Minor, r.minor);
        }
    }
}

} // namespace
