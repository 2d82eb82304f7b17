#pragma once
// What devices on the line are asked with and answer.
#include <cstdint>
#include <ctime>
#include <vector>

namespace tavro::sim {

using Bytes = std::vector<std::uint8_t>;

// When a device acts: uptime (since the simulator started) drives the measured values and the
// energy counters, wall time the profiles, the clock and the clearing date.
struct Moment {
    double uptime = 0.0;
    std::time_t wall = 0;
};

// Answer to one request; empty bytes mean the device stays silent.
struct Answer {
    Bytes bytes;
    std::uint8_t exception = 0; // nonzero when bytes is an exception answer
};

} // namespace tavro::sim
