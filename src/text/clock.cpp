/*
 * Gives the rest of the program the current date and time, from the system clock or from a
 * function installed through SetClock. Date goes through Now, so a replaced clock fixes both.
 */
#include "text/clock.h"

#include <chrono>
#include <ctime>

#include "platform/platform.h"

namespace text {
namespace {

std::function<TDateTime()>& clockOverride()
{
    static std::function<TDateTime()> clock;
    return clock;
}

TDateTime systemNow()
{
    using namespace std::chrono;
    const auto now = system_clock::now();
    const std::time_t t = system_clock::to_time_t(now);
    const std::tm local = platform::LocalTime(t);
    const int ms = static_cast<int>(duration_cast<milliseconds>(now.time_since_epoch()).count() % 1000);
    return EncodeDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday)
         + EncodeTime(local.tm_hour, local.tm_min, local.tm_sec, ms);
}

} // namespace

TDateTime Now()
{
    const auto& clock = clockOverride();
    return clock ? clock() : systemNow();
}

TDateTime Date()
{
    // The cast drops the fraction toward zero, keeping the day for negative values too: -1.25 is
    // 06:00 of day -1 and gives -1, where rounding down would give -2.
    const TDateTime now = Now();
    return now < 0 ? -static_cast<double>(static_cast<long long>(-now))
                   : static_cast<double>(static_cast<long long>(now));
}

void SetClock(std::function<TDateTime()> clock)
{
    clockOverride() = std::move(clock);
}

} // namespace text
