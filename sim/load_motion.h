#pragma once
// How the simulated load moves when asked to move like a real grid: currents and powers wander
// and now and then step as loads switch, the power factor follows, the voltages sag a little
// with the load and carry a little noise, the frequency drifts around 50 Hz. Everything is a pure
// function of the uptime and a seed, so a moment looks the same however often it is asked for,
// and the energy worked out again for a profile agrees with what the polls saw.
#include <array>
#include <cstdint>

namespace tavro::sim {

struct LoadMotion {
    bool moving = false; // false: the steady drift of MeasuredAt
    std::uint32_t seed = 1;
};

struct PhaseMotion {
    double u = 1.0;      // factor on the phase voltage
    double i = 1.0;      // factor on the phase current
    double phiDeg = 0.0; // shift of the angle between voltage and current, in degrees
};

struct GridMotion {
    std::array<PhaseMotion, 3> phases;
    double frequency = 50.0; // Hz
};

// The factors and shifts at an uptime (in seconds). The voltage factors stay within 1 ± 0.02,
// the current factors within 0.4 … 1.65, the angle shifts within ± 15°, the frequency within
// 50 ± 0.05 Hz. Load steps take two seconds, so the values stay continuous.
GridMotion GridMotionAt(double seconds, std::uint32_t seed);

} // namespace tavro::sim
