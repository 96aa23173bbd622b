#pragma once
// The program's version, compared by the update check as major.minor.
inline constexpr const char* ProgramVersion = "4.10";
