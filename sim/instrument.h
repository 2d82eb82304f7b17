#pragma once
// The instrument as seen from the line: its parameters, its measured values and its answers to
// requests. No I/O and no clock of its own, so tests feed it frames and moments directly.
#include "calibration.h"
#include "line_types.h"
#include "load_motion.h"
#include "metering.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <utility>
#include <vector>

namespace tavro::sim {

// The 31 measured quantities in the instrument's order (Ua, Ub, Uc, Ia, ... , U0, I0).
constexpr std::size_t kMeasuredCount = 31;
using MeasuredValues = std::array<float, kMeasuredCount>;

enum MeasuredIndex : std::size_t {
    kUa,
    kUb,
    kUc,
    kIa,
    kIb,
    kIc,
    kUab,
    kUbc,
    kUca,
    kPa,
    kPb,
    kPc,
    kQa,
    kQb,
    kQc,
    kSa,
    kSb,
    kSc,
    kKpa,
    kKpb,
    kKpc,
    kP,
    kQ,
    kS,
    kKp,
    kF,
    kUfMean,
    kIMean,
    kUlMean,
    kU0,
    kI0,
};

// A plausible balanced-ish three-phase load drifting slowly with time: about 230 V, 5 A, 50 Hz.
MeasuredValues MeasuredAt(double seconds);
// The same load as a calibrated instrument reports it. Gains act on the phase and line voltage and
// current channels, so every value derived from a channel follows it (powers, power factors,
// means, zero-sequence values); the power trims act on the phase active powers and the total.
MeasuredValues MeasuredAt(double seconds, const Calibration &calibration);
// The same with the load moving as motion asks (the steady drift above when it does not move).
MeasuredValues MeasuredAt(double seconds, const Calibration &calibration, const LoadMotion &motion);

// The total active and reactive power of the same load, in W and var, unrounded: what the
// energy counters take in.
struct TotalPower {
    double p = 0.0;
    double q = 0.0;
};
TotalPower TotalPowerAt(double seconds, const Calibration &calibration, const LoadMotion &motion = {});

struct InstrumentConfig {
    std::uint8_t address = 1;
    std::uint16_t version = 238;
    std::uint32_t deviceNumber = 123456;
    std::uint32_t port1Speed = 9600;
    // Byte address -> exception code: any request touching the address answers that code.
    std::vector<std::pair<std::uint16_t, std::uint8_t>> forcedExceptions;
    LoadMotion motion; // steady unless asked to move
};

class Instrument {
public:
    explicit Instrument(const InstrumentConfig &config);

    // One complete request frame, CRC included. Frames with a bad CRC or for another logical
    // number get no answer.
    Answer handle(const std::uint8_t *frame, std::size_t length, const Moment &moment);

    // Runs the energy counters up to the moment without a request (every request does too).
    void runTo(const Moment &moment) { metering_.advance(moment, calibration_); }
    // The measured values at an uptime, as the instrument measures its load now.
    MeasuredValues measuredAt(double uptime) const { return MeasuredAt(uptime, calibration_, metering_.motion()); }

    // The logical number the instrument answers to (follows writes of its word).
    std::uint8_t address() const;
    // The speed the first port runs at, in bit/s (follows writes of its list position).
    std::uint32_t port1Speed() const;
    // The settings kept across restarts, as the instrument keeps them: one "address value" line
    // per writable word, the energy counters and their clearing time (Metering::ToLines), the
    // clock's distance from the wall time ("clock S", in seconds), then the calibration as last
    // stored by the store command (see Calibration::ToLines). RestoreState takes what it knows
    // and skips anything else; it returns the number of lines taken.
    std::string SaveState() const;
    std::size_t RestoreState(const std::string &text);

    // A stored parameter word; false when the instrument has no word at that address.
    bool word(std::uint16_t address, std::uint16_t &value) const;

    // The calibration in use, and the one the store command last kept (what a restart brings back).
    const Calibration &calibration() const { return calibration_; }
    const Calibration &storedCalibration() const { return storedCalibration_; }
    // The current an analogue output drives at a limit (0 upper, 1 middle, 2 lower), in mA.
    double outputCurrent(std::size_t limit, std::size_t output) const;
    // The energy counters, the clearing time and the profiles.
    const Metering &metering() const { return metering_; }
    // How far the instrument's clock is ahead of the wall time, in seconds (set by a clock write).
    std::int64_t clockOffset() const { return clockOffset_; }

    // The measured values start at address 0; kMeasuredEnd is one past the last word's address.
    static constexpr std::uint16_t kMeasuredEnd = 2 * 2 * kMeasuredCount;
    static constexpr std::uint16_t kMainBlock = 512;
    static constexpr std::uint16_t kDisplayLines = 1024;
    static constexpr std::uint16_t kCalibReferences = 1792; // + 4 x slot
    static constexpr std::uint16_t kOutputValues = 1920;    // + 12 x limit + 4 x output
    static constexpr std::uint16_t kTransformers = 2048;
    static constexpr std::uint16_t kSetpoints = 2816;
    // Seven words each (see time_words.h): the clock, read and written, and the last clearing.
    static constexpr std::uint16_t kClock = 2304;
    static constexpr std::uint16_t kClearTime = 2318;
    // Four singles, A+, A-, R+, R- in Wh and varh, read only.
    static constexpr std::uint16_t kEnergy = 2560;
    // Files of function 20.
    static constexpr std::uint16_t kProfile3minFile = 0;
    static constexpr std::uint16_t kProfile30minFile = 10;

private:
    // One row of the parameter table (instrument_parameters.cpp): what a write of a word must
    // carry and what it does besides storing the word.
    struct ParameterRule;
    static std::span<const ParameterRule> parameterTable();
    // The row covering a byte address; every parameter word has one.
    static const ParameterRule *ruleFor(std::uint16_t address);

    Answer read03(const std::uint8_t *frame, const Moment &moment);
    Answer write06(const std::uint8_t *frame, const Moment &moment);
    Answer write16(const std::uint8_t *frame, std::size_t length, const Moment &moment);
    Answer read20(const std::uint8_t *frame, const Moment &moment);

    // 0 when the value may be stored at the address, else the exception code.
    std::uint8_t checkWrite(std::uint16_t address, std::uint16_t value) const;
    // Stores a checked value and does what the write makes the instrument do.
    void store(std::uint16_t address, std::uint16_t value, const Moment &moment);
    // A word past the measured values at the moment: the clock, the clearing time and the energy
    // counters as they are then, any other as stored.
    bool wordAt(std::uint16_t address, const Moment &moment, std::uint16_t &value) const;
    // Whether the address starts or lies in a run written whole (the clock), and the write of it:
    // 0, or the exception code when refused (nothing changes then).
    static bool takesWholeRun(std::uint16_t address);
    std::uint8_t writeRun(std::uint16_t address, std::span<const std::uint16_t> words, const Moment &moment);
    // A "clock S" line of the state file.
    bool takeClockLine(const std::string &line);
    // Sets the read-only words that repeat written ones.
    void mirrorWords();
    // Whether the address lies in a run written one float at a time (the calibration values).
    static bool takesFloats(std::uint16_t address);
    // Writes one float there; 0, or the exception code when refused (nothing changes then).
    std::uint8_t writeFloat(std::uint16_t address, float value, const Moment &moment);
    std::uint8_t forcedException(std::uint32_t first, std::uint32_t end) const;

    Answer exception(std::uint8_t function, std::uint8_t code) const;
    Answer finish(Bytes bytes) const;

    void addFloat(std::uint16_t address, float value);

    std::map<std::uint16_t, std::uint16_t> parameters_; // byte address -> word
    std::vector<std::pair<std::uint16_t, std::uint8_t>> forcedExceptions_;
    Calibration calibration_;
    Calibration storedCalibration_;
    Metering metering_;
    std::int64_t clockOffset_ = 0;
};

} // namespace tavro::sim
