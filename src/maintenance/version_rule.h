#pragma once
// The version rule of the update check: the server's "validateparam" is a
// version MAJOR.MINOR, compared numerically with the program's own version
// (ProgramVersion, "4.10"): 4.9 is older than 4.10; 4.11 and 5.0 are newer.
#include <cstdint>
#include <string_view>

struct TVersionNumber {
    std::uint16_t Major = 0;
    std::uint16_t Minor = 0;
};

// Splits the text at its first ".": the major number is the text before it,
// the minor number at most 5 characters after it; both are converted as
// integers and must fit an unsigned 16-bit number. A text without "." or with
// a part that is not a number raises EConvertError ("'X' is not a valid
// integer value"); a part below 0 or above 65535 raises EConvertError too
// (it is refused, never wrapped round to a smaller or larger version).
TVersionNumber ParseVersionNumber(std::string_view text);

// The strict form the update's control file and the release tool use:
// exactly MAJOR.MINOR, each 1 to 5 decimal digits with a value up to 65535.
// Returns false for anything else.
bool ParseReleaseVersion(std::string_view text, TVersionNumber& version);

// a < b, comparing major then minor numerically.
inline bool VersionLess(const TVersionNumber& a, const TVersionNumber& b)
{
    return a.Major < b.Major || (a.Major == b.Major && a.Minor < b.Minor);
}

// True when the version param (Windows-1252 text) is newer than own.
// Raises EConvertError as ParseVersionNumber does.
bool IsNewerVersion(std::string_view param, std::string_view own);

// The message of the custom validation that marks a version check.
inline constexpr const char* VersionValidateMsg = "VERSION";
