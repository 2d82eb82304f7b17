#pragma once
// Dates and times as the instrument keeps them in its registers (the clock, the clearing date):
// seven words, second, minute, hour, day, month, four-digit year and the day of the week
// (1 Monday .. 7 Sunday), in the local time of the machine the simulator runs on.
#include <array>
#include <cstdint>
#include <ctime>
#include <optional>
#include <span>

namespace tavro::sim {

using TimeWords = std::array<std::uint16_t, 7>;

TimeWords LocalTimeWords(std::time_t t);

// The calendar time of the first six words read as a local date and time; nothing when a word is
// out of range: a second or minute past 59, an hour past 23, a month outside 1..12, a day the
// month does not have, a year outside 2000..2099. A time the local clock skips (the hour a
// change to summer time jumps over) is taken as the same time after the jump.
std::optional<std::time_t> LocalTimeFromWords(std::span<const std::uint16_t, 6> words);

} // namespace tavro::sim
