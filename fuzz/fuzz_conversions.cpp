// Fuzz target: the readings of numbers and dates that the settings file
// (CORIVA.XML) and the typed answers go through, with the Italian settings
// the program uses (or the English ones). The first byte: bit 0 the settings
// (0 Italian, 1 English); the rest of it, modulo 9, the reading: 0 date,
// 1 date and time, 2 time, 3 number, 4 number with thousands separators,
// 5 whole number, 6 a date-time picture, 7 a number picture, 8 the settings
// file's binary date form. The rest is the text.
// A reading that succeeds must agree with its raising form and write back
// (DateToStr, FloatToStr, IntToStr) to a text that reads the same; a failed
// reading raises EConvertError only.
#include <cmath>
#include <cstdint>
#include <exception>
#include <string>

#include "app/settings_dates.h"
#include "fuzz_support.h"
#include "text/conversions.h"
#include "text/errors.h"

namespace {

using text::TDateTime;
using text::TFormatSettings;

// The raising form must fail exactly when the trying one does, with the same value.
template <typename Try, typename Raise, typename Value>
bool Agree(const std::string& s, Try tryRead, Raise raise, Value& value)
{
    const bool ok = tryRead(s, value);
    try {
        const Value raised = raise(s);
        if (!ok)
            fuzz::Fail("the raising reading accepts what the trying one refuses", s);
        if (!(raised == value) && !(raised != raised && value != value))
            fuzz::Fail("the two readings give different values", s);
    } catch (const EConvertError&) {
        if (ok)
            fuzz::Fail("the raising reading refuses what the trying one accepts", s);
    }
    return ok;
}

void CheckDay(TDateTime value, const std::string& s)
{
    if (!std::isfinite(value))
        fuzz::Fail("a date that is no number", s);
    int y = 0, m = 0, d = 0;
    text::DecodeDate(value, y, m, d);
    if (y < 1 || y > 9999 || m < 1 || m > 12 || d < 1 || d > text::DaysInMonth(y, m))
        fuzz::Fail("a date read outside the calendar", s);
}

void Date(const std::string& s, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!Agree(
            s, [&](const std::string& t, TDateTime& out) { return text::TryStrToDate(t, out, fs); },
            [&](const std::string& t) { return text::StrToDate(t, fs); }, v))
        return;
    CheckDay(v, s);
    if (v != std::floor(v))
        fuzz::Fail("a date alone read with a time of day", s);
    const std::string written = text::DateToStr(v, fs);
    TDateTime again = 0;
    if (!text::TryStrToDate(written, again, fs) || again != v)
        fuzz::Fail("a date does not read back from its text", s + " -> " + written);
    char buf[16];
    const std::size_t n = text::DateToShortChars(v, fs, buf);
    if (n != 0 && std::string(buf, n) != written)
        fuzz::Fail("the short date text differs from DateToStr", s);
}

void DateTime(const std::string& s, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!Agree(
            s, [&](const std::string& t, TDateTime& out) { return text::TryStrToDateTime(t, out, fs); },
            [&](const std::string& t) { return text::StrToDateTime(t, fs); }, v))
        return;
    CheckDay(v, s);
    (void)text::DateTimeToStr(v, fs);
}

void Time(const std::string& s, const TFormatSettings& fs)
{
    TDateTime v = 0;
    if (!Agree(
            s, [&](const std::string& t, TDateTime& out) { return text::TryStrToTime(t, out, fs); },
            [&](const std::string& t) { return text::StrToTime(t, fs); }, v))
        return;
    if (!(v >= 0 && v < 1))
        fuzz::Fail("a time of day outside the day", s);
    const std::string written = text::TimeToStr(v, fs);
    TDateTime again = 0;
    if (!text::TryStrToTime(written, again, fs))
        fuzz::Fail("a time does not read back from its text", s + " -> " + written);
}

void CheckNumberText(double v, const std::string& s, const TFormatSettings& fs)
{
    if (!std::isfinite(v))
        fuzz::Fail("a number read as infinity or not a number", s);
    const std::string written = text::FloatToStr(v, fs);
    double again = 0;
    if (!text::TryStrToFloat(written, again, fs))
        fuzz::Fail("a number's text does not read back", s + " -> " + written);
    if (std::fabs(again - v) > 1e-14 * std::fabs(v))
        fuzz::Fail("a number's text reads back as another number", s + " -> " + written);
    char buf[text::kShortNumberChars];
    const std::size_t n = text::FloatToShortChars(v, fs, buf);
    if (n != 0 && std::string(buf, n) != written)
        fuzz::Fail("the short number text differs from FloatToStr", s + " -> " + written);
}

void Number(const std::string& s, const TFormatSettings& fs)
{
    double v = 0;
    if (Agree(
            s, [&](const std::string& t, double& out) { return text::TryStrToFloat(t, out, fs); },
            [&](const std::string& t) { return text::StrToFloat(t, fs); }, v))
        CheckNumberText(v, s, fs);
}

void GroupedNumber(const std::string& s, const TFormatSettings& fs)
{
    double v = 0;
    if (text::TryStrToGroupedFloat(s, v, fs))
        CheckNumberText(v, s, fs);
}

void WholeNumber(const std::string& s)
{
    std::int64_t v = 0;
    if (!Agree(
            s, [](const std::string& t, std::int64_t& out) { return text::TryStrToInt64(t, out); },
            [](const std::string& t) { return text::StrToInt64(t); }, v))
        return;
    std::int64_t again = 0;
    const std::string written = text::IntToStr(v);
    if (!text::TryStrToInt64(written, again) || again != v)
        fuzz::Fail("a whole number does not read back from its text", s + " -> " + written);
}

void Pictures(const std::string& s, const TFormatSettings& fs, bool date)
{
    const double values[] = {0.0, -1234.5678, 46097.75, 1e300, -2.5e-8, 9999999999999999.0};
    for (double v : values) {
        try {
            const std::string out = date ? text::FormatDateTime(s, v, fs) : text::FormatFloat(s, v, fs);
            // Every picture character gives a bounded piece of text.
            if (out.size() > 400 * (s.size() + 1))
                fuzz::Fail("a picture's text out of all proportion to the picture", s);
        } catch (const EConvertError&) {
        }
    }
}

void BinaryDate(const std::string& s)
{
    const TDateTime fallback = text::EncodeDate(2000, 1, 1);
    TDateTime v = 0;
    try {
        v = ReadBinarySettingsDate(s, fallback);
    } catch (const EConvertError&) {
        return;
    }
    if (s.size() < 20 && v != fallback)
        fuzz::Fail("a short binary date did not give the fallback", s);
    CheckDay(std::floor(v), s);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fuzz::TInput in(data, size);
    const std::uint8_t setup = in.Byte();
    const std::string s = in.Rest();
    TFormatSettings fs = (setup & 1) ? TFormatSettings::EnglishUS() : TFormatSettings::Italian();
    fs.ReferenceYear = 2026;  // two-digit years read the same whatever the clock says
    try {
        switch ((setup >> 1) % 9) {
        case 0: Date(s, fs); break;
        case 1: DateTime(s, fs); break;
        case 2: Time(s, fs); break;
        case 3: Number(s, fs); break;
        case 4: GroupedNumber(s, fs); break;
        case 5: WholeNumber(s); break;
        case 6: Pictures(s, fs, true); break;
        case 7: Pictures(s, fs, false); break;
        default: BinaryDate(s); break;
        }
    } catch (const Exception& e) {
        fuzz::Fail("an undocumented error left a conversion", e.Message());
    } catch (const std::exception& e) {
        fuzz::Fail("an exception left a conversion", e.what());
    }
    return 0;
}
