// The version rule: numeric comparison of MAJOR.MINOR with the program's "4.10".
#include <gtest/gtest.h>

#include "app/version.h"
#include "maintenance/version_rule.h"
#include "text/errors.h"

namespace {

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
        // Taken as unsigned 16-bit numbers: 65540 wraps to 4, -1 becomes 65535.
        {"65540.0", false}, {"65540.11", true}, {"4.-1", true}, {"-65532.10", false},
        // Integer reading as the conversions do it: blanks before, "$" hexadecimal.
        {" 4.11", true}, {"$5.0", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        EXPECT_EQ(IsNewerVersion(r.param, ProgramVersion), r.newer);
    }
}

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
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.param);
        try {
            IsNewerVersion(r.param, ProgramVersion);
            ADD_FAILURE() << "no error";
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.Message(), r.message);
        }
    }
}

} // namespace
