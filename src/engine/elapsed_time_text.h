#pragma once

#include <cstdint>
#include <string>

namespace tf {

// The run clock's text after this many whole seconds: "Past: 59s",
// "Past: 1min 0s", "Past: 1hr 2min". The clock counts ticks of its timer, so
// the caller passes the count rather than the engine reading a clock.
std::string ElapsedTimeText(std::int32_t seconds);

// The same span without "Past: ": "59s", "1min 0s", "1hr 2min".
std::string DurationText(std::int64_t seconds);

} // namespace tf
