/*
 * Turns the simulated power into energy counters and half-hour or three-minute profile records.
 * Advance integrates power with Simpson's rule from the last counted uptime to each later moment,
 * and clear zeroes the counters and sets the clearing time. Earlier stretches of wall time when
 * the simulator ran, plus the present one, let record work out each interval's energy again from
 * uptime. ToLines and TakeLine carry the counters, the clearing time and those stretches through
 * the state file as text lines.
 */
#include "metering.h"

#include "instrument.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <sstream>

namespace tavro::sim {
namespace {

// The steady load's periods are 40 s and more; Simpson's rule over steps of at most two seconds
// stays within a millionth of the exact integral. A moving load changes within a second or two.
constexpr double kMaxStep = 2.0;
constexpr double kMaxMovingStep = 0.5;

// Splits signed active and reactive power into positive and negative parts, each at least zero, so
// every counter only grows.
EnergyValues PowerParts(double t, const Calibration &calibration, const LoadMotion &motion)
{
    const TotalPower power = TotalPowerAt(t, calibration, motion);
    return {std::max(power.p, 0.0), std::max(-power.p, 0.0), std::max(power.q, 0.0), std::max(-power.q, 0.0)};
}

// Remainder in [0, m) even for negative t: t = -10, m = 180 gives -10, then 170.
std::time_t floorMod(std::time_t t, std::time_t m)
{
    const std::time_t r = t % m;
    return r < 0 ? r + m : r;
}

// to_chars without a format writes the shortest text that reads back to the same double, so saved
// values restore exactly.
std::string number(double v)
{
    char text[32];
    const auto result = std::to_chars(text, text + sizeof text, v);
    return std::string(text, result.ptr);
}

} // namespace

EnergyValues EnergyBetween(double from, double to, const Calibration &calibration, const LoadMotion &motion)
{
    EnergyValues sum{};
    if (!(to > from))
        return sum;
    const double step = motion.moving ? kMaxMovingStep : kMaxStep;
    // Simpson's rule needs an even count: 0 to 5 s at step 2 gives ceil(1.25) = 2, so 4 steps of h
    // = 1.25; a moving load at 0.5 gives 10 steps of 0.5.
    const auto steps = std::size_t(2 * std::ceil((to - from) / (2 * step)));
    const double h = (to - from) / double(steps);
    for (std::size_t n = 0; n <= steps; ++n) {
        const double weight = n == 0 || n == steps ? 1.0 : n % 2 == 1 ? 4.0 : 2.0;
        const EnergyValues parts = PowerParts(from + double(n) * h, calibration, motion);
        for (std::size_t k = 0; k < sum.size(); ++k)
            sum[k] += weight * parts[k];
    }
    for (double &v : sum)
        v *= h / 3.0;
    return sum;
}

std::time_t Metering::interval(Profile profile)
{
    return profile == Profile::ThreeMinute ? 180 : 1800;
}

std::size_t Metering::capacity(Profile profile)
{
    return profile == Profile::ThreeMinute ? 480 : 96;
}

void Metering::advance(const Moment &moment, const Calibration &calibration)
{
    // The first moment sets the clearing time to the simulator's start, wall minus uptime, rounded
    // down.
    if (!cleared_)
        cleared_ = std::time_t(std::floor(double(moment.wall) - moment.uptime));
    // Moments no later than the last one change nothing, so repeated or out-of-order polls never
    // count twice.
    if (latest_ && !(moment.uptime > latest_->uptime))
        return;
    latest_ = moment;
    forgetBefore(double(moment.wall));
    if (!(moment.uptime > countedTo_))
        return;
    const EnergyValues added = EnergyBetween(countedTo_, moment.uptime, calibration, motion_);
    for (std::size_t k = 0; k < counters_.size(); ++k)
        counters_[k] += added[k] / 3600.0;
    countedTo_ = moment.uptime;
}

void Metering::clear(const Moment &moment)
{
    counters_ = {};
    // Never moves back, so energy counted before the clearing is not counted again.
    countedTo_ = std::max(countedTo_, moment.uptime);
    cleared_ = moment.wall;
    forgetBefore(double(moment.wall));
}

void Metering::forgetBefore(double wall)
{
    // Stretches ending more than 97 half-hours (174600 s) ago, or before the clearing, can feed no
    // record and are dropped.
    const double kept = wall - double(capacity(Profile::HalfHour) + 1) * double(interval(Profile::HalfHour));
    const double before = std::max(kept, double(clearedAt()));
    std::erase_if(earlier_, [before](const Stretch &stretch) { return stretch.to <= before; });
}

std::optional<ProfileRecord> Metering::record(Profile profile, std::size_t index, std::uint8_t id, const Moment &moment,
                                              const Calibration &calibration) const
{
    if (index >= capacity(profile))
        return std::nullopt;
    const std::time_t length = interval(profile);
    // Example: wall 1000 with 180 s intervals gives newest 900; index 2 gives start 540 and end
    // 720.
    const std::time_t newest = moment.wall - floorMod(moment.wall, length);
    const std::time_t start = newest - std::time_t(index) * length;
    const std::time_t end = start + length;
    const std::time_t cleared = clearedAt();
    if (end <= cleared)
        return std::nullopt;

    std::tm local{};
    localtime_r(&start, &local);
    const std::uint16_t season = local.tm_isdst > 0 ? kSummer : 0;

    // What each stretch switched on took in during the interval after the clearing. The
    // present one runs from uptime 0 to the moment; one before it ends where it starts at the
    // latest.
    const double switchedOn = double(moment.wall) - moment.uptime;
    ProfileRecord record;
    EnergyValues energy{};
    bool on = false;
    bool whole = false;
    const auto take = [&](double from, double to, bool present) {
        const double low = std::max({double(start), double(cleared), from});
        const double high = std::min(double(end), to);
        // The present stretch is in an interval that has just begun.
        if (high < low || (high == low && !present))
            return;
        on = true;
        whole = whole || (low == double(start) && high == double(end));
        // The load is a function of uptime, and each stretch's uptime starts at zero at its from,
        // so the bounds are shifted by it.
        const EnergyValues part = EnergyBetween(low - from, high - from, calibration, motion_);
        for (std::size_t k = 0; k < energy.size(); ++k)
            energy[k] += part[k];
    };
    for (const Stretch &stretch : earlier_)
        take(stretch.from, std::min(stretch.to, switchedOn), false);
    take(switchedOn, double(moment.wall), true);
    // No stretch reached the interval: an off record with zero power.
    if (!on)
        return ProfileRecord{{}, std::uint16_t(kOff | season | kWhole)};
    for (std::size_t k = 0; k < energy.size(); ++k)
        record.power[k] = float(energy[k] / double(length) / 1000.0);
    record.status = std::uint16_t(id | season | (whole ? kWhole : 0));
    return record;
}

std::string Metering::ToLines() const
{
    std::string lines = "energy";
    for (double v : counters_)
        lines += ' ' + number(v);
    lines += '\n';
    if (cleared_)
        lines += "cleared " + std::to_string(*cleared_) + '\n';
    const auto stretch = [&lines](double from, double to) { lines += "on " + number(from) + ' ' + number(to) + '\n'; };
    for (const Stretch &s : earlier_)
        stretch(s.from, s.to);
    // The running stretch is saved as an ordinary on line, so after a restart it comes back as an
    // earlier one.
    if (latest_)
        stretch(double(latest_->wall) - latest_->uptime, double(latest_->wall));
    return lines;
}

bool Metering::TakeLine(const std::string &line)
{
    std::istringstream fields(line);
    std::string key;
    fields >> key;
    if (key == "energy") {
        EnergyValues values{};
        // All four values must be present, finite and not negative, and trailing text rejects the
        // line.
        for (double &v : values)
            if (!(fields >> v) || !std::isfinite(v) || v < 0)
                return false;
        if (!(fields >> std::ws).eof())
            return false;
        counters_ = values;
        return true;
    }
    if (key == "on") {
        Stretch stretch{};
        if (!(fields >> stretch.from >> stretch.to) || !(fields >> std::ws).eof() || !std::isfinite(stretch.from) ||
            !std::isfinite(stretch.to) || !(stretch.to >= stretch.from))
            return false;
        earlier_.push_back(stretch);
        return true;
    }
    if (key == "cleared") {
        long long t = 0;
        if (!(fields >> t) || !(fields >> std::ws).eof())
            return false;
        cleared_ = std::time_t(t);
        return true;
    }
    return false;
}

} // namespace tavro::sim
