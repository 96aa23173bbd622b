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
// integers and taken as unsigned 16-bit numbers. A text without "." or with
// a part that is not a number raises EConvertError ("'X' is not a valid
// integer value").
TVersionNumber ParseVersionNumber(std::string_view text);

// True when the version param (Windows-1252 text) is newer than own.
// Raises EConvertError as ParseVersionNumber does.
bool IsNewerVersion(std::string_view param, std::string_view own);

// The message of the custom validation that marks a version check.
inline constexpr const char* VersionValidateMsg = "VERSION";
