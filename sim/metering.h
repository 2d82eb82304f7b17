#pragma once
// What the instrument counts: its four energy counters, when they were last cleared, and the two
// power profiles. The counters run with the instrument's uptime and take in the simulated load.
// The profiles need no store of their own: they lie on wall time, and an interval's record is
// what the counters took in during it, worked out again from the simulated load when it is read.
// For that the instrument remembers when it was switched on before (the simulator ran): the
// stretches of wall time, each with uptime 0 at its start.
#include "calibration.h"
#include "line_types.h"
#include "load_motion.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <vector>

namespace tavro::sim {

// A+, A-, R+, R-: active and reactive energy taken and given back.
using EnergyValues = std::array<double, 4>;

enum class Profile { ThreeMinute, HalfHour };

struct ProfileRecord {
    std::array<float, 4> power{}; // mean A+, A-, R+, R- over the interval, in kW and kvar
    std::uint16_t status = 0;
};

class Metering {
public:
    // The counters take in the load moving as motion says.
    explicit Metering(const LoadMotion &motion = {}) : motion_(motion) {}

    // The status word: the low byte is the instrument's logical number, or kOff for an interval
    // the instrument was switched off all through; kSummer when summer time is in force at the
    // interval's start; kWhole when the record covers its whole interval (clear: the interval
    // still runs, or the counters were cleared or the instrument switched on during it).
    static constexpr std::uint16_t kOff = 0x00FF;
    static constexpr std::uint16_t kSummer = 0x0100;
    static constexpr std::uint16_t kWhole = 0x0200;

    // Seconds per interval; intervals start at multiples of it in calendar time.
    static std::time_t interval(Profile profile);
    // How many records the instrument keeps: a day of 3-minute ones, two days of 30-minute ones.
    static std::size_t capacity(Profile profile);

    // Runs the counters up to the moment with the load as calibrated now. The first moment also
    // stands for the last clearing when none is known: a new instrument counts from its start.
    // A moment earlier than one seen before adds nothing.
    void advance(const Moment &moment, const Calibration &calibration);
    // The clear command: counters to zero, profiles empty, the clearing time the moment's.
    void clear(const Moment &moment);

    // Wh and varh.
    const EnergyValues &counters() const { return counters_; }
    // The uptime the counters have run to.
    double countedTo() const { return countedTo_; }
    std::time_t clearedAt() const { return cleared_.value_or(0); }

    // Record index of a profile at the moment, index 0 being the interval that runs now and each
    // further one the interval before. Nothing for an interval that ended before the clearing or
    // that the instrument keeps no more.
    std::optional<ProfileRecord> record(Profile profile, std::size_t index, std::uint8_t id, const Moment &moment,
                                        const Calibration &calibration) const;

    const LoadMotion &motion() const { return motion_; }

    // The counters, the clearing time and the stretches switched on since, this one up to the
    // latest moment, as lines of the state file: "energy A+ A- R+ R-", "cleared T" and "on T1 T2"
    // per stretch, times in seconds since 1970. TakeLine takes such a line back and says whether
    // it was one.
    std::string ToLines() const;
    bool TakeLine(const std::string &line);

private:
    // A stretch of wall time the instrument was switched on, its uptime 0 at from.
    struct Stretch {
        double from;
        double to;
    };
    // Forgets what lies before the clearing or before anything the profiles keep.
    void forgetBefore(double wall);

    LoadMotion motion_;
    EnergyValues counters_{};
    double countedTo_ = 0.0;
    std::optional<std::time_t> cleared_;
    std::optional<Moment> latest_; // the latest moment seen, by uptime
    std::vector<Stretch> earlier_; // switched on before this time
};

// The energy of the simulated load between two uptimes, in W·s and var·s.
EnergyValues EnergyBetween(double from, double to, const Calibration &calibration, const LoadMotion &motion = {});

} // namespace tavro::sim
