#include "load_motion.h"

#include <algorithm>
#include <cmath>

namespace tavro::sim {
namespace {

// Where the load may step: once in each stretch of kStretch seconds, with kStepChance.
constexpr double kStretch = 45.0;
constexpr double kStepChance = 0.35;
constexpr double kStepSeconds = 2.0;
// How far back a stretch looks for the last step; beyond it the load is at its base.
constexpr int kLookBack = 64;

// The channels of the hash: each thing that moves draws from its own.
enum Channel : std::uint32_t {
    kStepHappens = 1,
    kStepWhen,
    kStepLevel,
    kStepAngle,
    kPhaseStepHappens,
    kPhaseStepLevel = kPhaseStepHappens + 3,
    kCurrentWander = kPhaseStepLevel + 3,
    kCurrentRipple = kCurrentWander + 3,
    kAngleWander = kCurrentRipple + 3,
    kVoltageWander = kAngleWander + 3,
    kVoltageNoise = kVoltageWander + 3,
    kFrequencyDrift = kVoltageNoise + 3,
    kFrequencyRipple,
};

std::uint32_t mix(std::uint64_t x)
{
    // splitmix64's finaliser: every input bit reaches every output bit.
    x += 0x9E3779B97F4A7C15ULL;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ULL;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBULL;
    return std::uint32_t((x ^ (x >> 31)) >> 32);
}

// A number in [0, 1) fixed by the seed, the channel and the lattice index.
double draw(std::uint32_t seed, std::uint32_t channel, std::int64_t n)
{
    const std::uint64_t key = (std::uint64_t(seed) << 32 | channel) * 0x100000001B3ULL ^ std::uint64_t(n);
    return double(mix(key)) / 4294967296.0;
}

double smoothstep(double f)
{
    f = std::clamp(f, 0.0, 1.0);
    return f * f * (3.0 - 2.0 * f);
}

// Noise in [-1, 1] that changes smoothly over about one unit of x.
double noise(std::uint32_t seed, std::uint32_t channel, double x)
{
    const double cell = std::floor(x);
    const auto n = std::int64_t(cell);
    const double a = 2.0 * draw(seed, channel, n) - 1.0;
    const double b = 2.0 * draw(seed, channel, n + 1) - 1.0;
    return a + (b - a) * smoothstep(x - cell);
}

// A level that jumps now and then: in each stretch it steps with the given chance to a new value
// drawn from [low, high], over kStepSeconds at a moment drawn within the stretch's first part.
struct Steps {
    std::uint32_t seed;
    std::uint32_t happens;
    std::uint32_t level;
    double chance;
    double low, high;

    bool stepsIn(std::int64_t n) const { return draw(seed, happens, n) < chance; }
    double levelOf(std::int64_t n) const { return low + (high - low) * draw(seed, level, n); }
    double before(std::int64_t n) const
    {
        for (std::int64_t m = n - 1; m >= n - kLookBack; --m)
            if (stepsIn(m))
                return levelOf(m);
        return 0.0;
    }
    double at(double t) const
    {
        const auto n = std::int64_t(std::floor(t / kStretch));
        const double previous = before(n);
        if (!stepsIn(n))
            return previous;
        const double when = double(n) * kStretch + 0.8 * kStretch * draw(seed, kStepWhen, n);
        return previous + (levelOf(n) - previous) * smoothstep((t - when) / kStepSeconds);
    }
};

} // namespace

GridMotion GridMotionAt(double t, std::uint32_t seed)
{
    // The whole load switches: its level and its power factor move together.
    const Steps load{seed, kStepHappens, kStepLevel, kStepChance, -0.4, 0.45};
    const Steps angle{seed, kStepHappens, kStepAngle, kStepChance, -8.0, 8.0};
    const double level = load.at(t);
    const double angleStep = angle.at(t);

    GridMotion grid;
    for (std::uint32_t k = 0; k < 3; ++k) {
        // One phase's own loads switch less often and by less.
        const Steps own{seed, kPhaseStepHappens + k, kPhaseStepLevel + k, 0.15, -0.1, 0.1};
        const double current = level + own.at(t + 11.0 * k) + 0.06 * noise(seed, kCurrentWander + k, t / 25.0) +
                               0.03 * noise(seed, kCurrentRipple + k, t / 3.0);
        PhaseMotion &phase = grid.phases[k];
        phase.i = 1.0 + current;
        phase.phiDeg = std::clamp(angleStep + 5.0 * noise(seed, kAngleWander + k, t / 90.0), -15.0, 15.0);
        // More load, a little lower voltage.
        phase.u = 1.0 - 0.01 * current + 0.004 * noise(seed, kVoltageWander + k, t / 120.0) +
                  0.0012 * noise(seed, kVoltageNoise + k, t / 1.3);
    }
    grid.frequency = std::clamp(50.0 + 0.035 * noise(seed, kFrequencyDrift, t / 60.0) +
                                    0.01 * noise(seed, kFrequencyRipple, t / 4.0),
                                49.95, 50.05);
    return grid;
}

} // namespace tavro::sim
