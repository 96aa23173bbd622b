#include "maintenance/version_rule.h"

#include <string>

#include "text/conversions.h"

TVersionNumber ParseVersionNumber(std::string_view text)
{
    const std::size_t dot = text.find('.');
    const std::string_view majorText = dot == std::string_view::npos ? std::string_view() : text.substr(0, dot);
    const std::size_t minorStart = dot == std::string_view::npos ? 0 : dot + 1;
    const std::string_view minorText = text.substr(minorStart, 5);
    TVersionNumber v;
    v.Major = static_cast<std::uint16_t>(text::StrToInt(majorText));
    v.Minor = static_cast<std::uint16_t>(text::StrToInt(minorText));
    return v;
}

bool IsNewerVersion(std::string_view param, std::string_view own)
{
    const TVersionNumber server = ParseVersionNumber(param);
    const TVersionNumber mine = ParseVersionNumber(own);
    return server.Major > mine.Major || (server.Major == mine.Major && server.Minor > mine.Minor);
}
