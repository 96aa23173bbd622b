#pragma once
// The settings file's second form of a date (ENTE\LASTUPDATE).
#include <string>

#include "text/conversions.h"

// A date that is not in the short date form is read as the settings store's
// binary form: ten bytes (an 80-bit floating value, lowest byte first) as
// twenty hexadecimal digits. Fewer than twenty digits give the fallback; a
// pair that is not hexadecimal, or a value that is no day of the years 1 to
// 9999, raises EConvertError.
text::TDateTime ReadBinarySettingsDate(const std::string& value, text::TDateTime fallback);
