/*
 * Turns version text into two 16-bit numbers in a strict and a lenient way. The strict parser
 * answers false on anything but plain digits, while the lenient one throws and cuts a long minor
 * part. IsNewerVersion rests on the lenient one.
 */
#include "maintenance/version_rule.h"

#include <string>

#include "text/conversions.h"
#include "text/errors.h"

namespace {

std::uint16_t versionPart(std::string_view text)
{
    const int value = text::StrToInt(text);
    if (value < 0 || value > 65535)
        throw EConvertError("'" + std::string(text) + "' is not a version number from 0 to 65535");
    return static_cast<std::uint16_t>(value);
}

bool strictPart(std::string_view text, std::uint16_t& value)
{
    // Five digits keep n at 99999 or less, so the sum cannot overflow before the range check.
    if (text.empty() || text.size() > 5)
        return false;
    unsigned n = 0;
    for (char c : text) {
        if (c < '0' || c > '9')
            return false;
        n = n * 10 + unsigned(c - '0');
    }
    if (n > 65535)
        return false;
    value = static_cast<std::uint16_t>(n);
    return true;
}

} // namespace

bool ParseReleaseVersion(std::string_view text, TVersionNumber& version)
{
    const std::size_t dot = text.find('.');
    if (dot == std::string_view::npos)
        return false;
    TVersionNumber v;
    // Only the first dot splits, so "4.10.1" leaves "10.1" as the minor part and its second dot is
    // refused.
    if (!strictPart(text.substr(0, dot), v.Major) || !strictPart(text.substr(dot + 1), v.Minor))
        return false;
    // Assigned only on success: a caller's version keeps its previous value when the text is
    // refused.
    version = v;
    return true;
}

TVersionNumber ParseVersionNumber(std::string_view text)
{
    const std::size_t dot = text.find('.');
    // Without a dot the major text is empty, so its conversion raises the error.
    const std::string_view majorText = dot == std::string_view::npos ? std::string_view() : text.substr(0, dot);
    const std::size_t minorStart = dot == std::string_view::npos ? 0 : dot + 1;
    // The cut comes before the conversion: "4.123456" gives minor 12345.
    const std::string_view minorText = text.substr(minorStart, 5);
    TVersionNumber v;
    v.Major = versionPart(majorText);
    v.Minor = versionPart(minorText);
    return v;
}

bool IsNewerVersion(std::string_view param, std::string_view own)
{
    const TVersionNumber server = ParseVersionNumber(param);
    const TVersionNumber mine = ParseVersionNumber(own);
    return VersionLess(mine, server);
}
