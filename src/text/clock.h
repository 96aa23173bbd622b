#pragma once
// The program's notion of "now", replaceable so tests can fix today.
#include <functional>

#include "text/conversions.h"

namespace text {

TDateTime Now();
TDateTime Date();  // Now() without the time of day
// Replace the clock (an empty function restores the system clock).
void SetClock(std::function<TDateTime()> clock);

} // namespace text
