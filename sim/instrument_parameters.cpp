// The instrument's parameter table: for every writable word or run of words, what a written value
// must be and what the write does besides storing it; then the writes, the state file and the
// analogue outputs, all driven by the table. Which words an instrument has, and their first
// values, is set up in its constructor (instrument.cpp).
#include "instrument.h"
#include "instrument_map.h"
#include "time_words.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <sstream>

namespace tavro::sim {

using namespace map;

namespace {

// Phase codes 0..2 nudge the active power of phase A, B, C by a fine step, 3..5 by a coarse one.
double PowerStep(std::uint16_t code)
{
    return code < 3 ? 0.001 : 0.01;
}

struct OutputStep {
    std::size_t limit;
    std::size_t output;
    double milliamps;
};

// Step codes: output 0..2 at the middle limit by x1, output + 3 at the upper limit by x1,
// output + 10 and output + 20 at the middle limit by x10 and x100.
std::optional<OutputStep> DecodeOutputStep(std::uint16_t code)
{
    constexpr double unit = 0.001;
    if (code <= 2)
        return OutputStep{1, code, unit};
    if (code <= 5)
        return OutputStep{0, std::size_t(code - 3), unit};
    if (code >= 10 && code <= 12)
        return OutputStep{1, std::size_t(code - 10), 10 * unit};
    if (code >= 20 && code <= 22)
        return OutputStep{1, std::size_t(code - 20), 100 * unit};
    return std::nullopt;
}

// The current an output is meant to drive at a limit, in mA, for the hardware variant.
double OutputNominal(std::uint16_t variant, std::size_t limit)
{
    constexpr double bipolar[] = {5.0, 0.0, -5.0};
    constexpr double loop[] = {20.0, 12.0, 4.0};
    return variant == 0 ? bipolar[limit] : loop[limit];
}

// What each measured value a reference slot calibrates is, in the order of the slots.
constexpr std::array<std::size_t, Calibration::kSlots> kSlotMeasured = {kUa, kUb, kUc, kUab, kUbc, kMeasuredCount,
                                                                        kIa, kIb, kIc};

} // namespace

struct Instrument::ParameterRule {
    // What a state file may bring back for the word: any value, a value the write check lets
    // through, or a speed from the list (speeds are kept in bit/s).
    enum class Restore { Any, AsWritten, KnownSpeed };
    // 0 when the value may be written, else the exception code.
    using Check = std::uint8_t (*)(const Instrument &, std::uint16_t value);
    // Done before the word is stored; may change the word as it is stored.
    using Effect = void (*)(Instrument &, std::uint16_t &value, const Moment &);
    using FloatWrite = std::uint8_t (*)(Instrument &, std::uint16_t address, float value, const Moment &);
    using RunWrite = std::uint8_t (*)(Instrument &, std::span<const std::uint16_t> words, const Moment &);

    std::uint16_t first;
    std::uint16_t last = 0; // 0: the row is the word at first only
    bool writable = true;
    // A written value outside low..high is refused with this code.
    std::uint16_t low = 0;
    std::uint16_t high = 0xFFFF;
    std::uint8_t refusal = kBadSetting;
    Check fits = nullptr; // a further check against the instrument's present state
    Effect effect = nullptr;
    std::uint16_t mirror = 0; // a read-only word repeating this one
    Restore restore = Restore::Any;
    // A run written one float at a time (function 16, single-float form); what the write keeps is
    // the function's to say.
    FloatWrite floatWrite = nullptr;
    // A run written whole from its first word (function 16, list form) and never kept as words.
    RunWrite runWrite = nullptr;

    bool covers(std::uint16_t address) const { return address >= first && address <= std::max(first, last); }

    bool restorable(std::uint16_t value) const
    {
        switch (restore) {
        case Restore::AsWritten:
            return value >= low && value <= high;
        case Restore::KnownSpeed:
            return std::find(kSpeeds.begin(), kSpeeds.end(), value) != kSpeeds.end();
        case Restore::Any:
            break;
        }
        return true;
    }

    // Speeds are written as list positions and read back in bit/s.
    static void speedInBits(Instrument &, std::uint16_t &position, const Moment &)
    {
        position = std::uint16_t(kSpeeds[position]);
    }

    // The scheme is written as 0 three-wire, 1 four-wire, but read back as 0 four-wire and
    // anything else three-wire.
    static void schemeAsRead(Instrument &, std::uint16_t &value, const Moment &) { value = value == 1 ? 0 : 1; }

    // The power trims and output offsets move by steps, never past their ranges.
    template <int Sign> static std::uint8_t powerStepFits(const Instrument &instrument, std::uint16_t code)
    {
        const double trim = instrument.calibration_.powerTrim[code % 3] + Sign * PowerStep(code);
        return Calibration::trimAllowed(trim) ? 0 : kBadSetting;
    }
    template <int Sign> static void nudgePower(Instrument &instrument, std::uint16_t &code, const Moment &)
    {
        instrument.calibration_.powerTrim[code % 3] += Sign * PowerStep(code);
    }
    template <int Sign> static std::uint8_t outputStepFits(const Instrument &instrument, std::uint16_t code)
    {
        const auto step = DecodeOutputStep(code);
        if (!step)
            return kBadSetting;
        const double offset = instrument.calibration_.outputOffset[step->limit][step->output] + Sign * step->milliamps;
        return Calibration::offsetAllowed(offset) ? 0 : kBadSetting;
    }
    template <int Sign> static void stepOutput(Instrument &instrument, std::uint16_t &code, const Moment &)
    {
        const auto step = DecodeOutputStep(code);
        instrument.calibration_.outputOffset[step->limit][step->output] += Sign * step->milliamps;
    }

    // The store command keeps the calibration in use for the next start.
    static void keepCalibration(Instrument &instrument, std::uint16_t &, const Moment &)
    {
        instrument.storedCalibration_ = instrument.calibration_;
    }

    // The clear command empties the counters and the profiles and notes when.
    static void clearEnergy(Instrument &instrument, std::uint16_t &, const Moment &moment)
    {
        instrument.metering_.clear(moment);
    }

    // The clock is set whole: six words as the clock reads (the day of the week may follow and
    // is worked out anyway). It keeps its distance from the wall time from then on.
    static std::uint8_t setClock(Instrument &instrument, std::span<const std::uint16_t> words, const Moment &moment)
    {
        if (words.size() != 6 && words.size() != 7)
            return kIllegalValue;
        const auto time = LocalTimeFromWords(words.first<6>());
        if (!time)
            return kIllegalValue;
        instrument.clockOffset_ = std::int64_t(*time) - std::int64_t(moment.wall);
        return 0;
    }

    // The transformer values are written one at a time. The instrument keeps the primary values
    // 1.3 times what is written, which is why the program shows them divided by 1.3.
    static std::uint8_t keepRatio(Instrument &instrument, std::uint16_t address, float value, const Moment &)
    {
        const bool primary = (address - kTransformers) % 8 == 0; // 2048 voltage, 2056 current
        instrument.addFloat(address, primary ? float(double(value) * 1.3) : value);
        return 0;
    }

    // A reference value for a measuring channel: the gain that makes the channel read the
    // reference at the value applied now.
    static std::uint8_t calibrateReference(Instrument &instrument, std::uint16_t address, float value,
                                           const Moment &moment)
    {
        const std::size_t slot = (address - kCalibReferences) / 4;
        if (slot == kSlotUnused)
            return kIllegalAddress;
        Calibration &calibration = instrument.calibration_;
        const double present = instrument.measuredAt(moment.uptime)[kSlotMeasured[slot]];
        if (!std::isfinite(value) || std::abs(present) < 1e-3)
            return kBadSetting;
        const double gain = calibration.gain[slot] * value / present;
        if (!Calibration::gainAllowed(gain))
            return kBadSetting;
        calibration.gain[slot] = gain;
        return 0;
    }

    // The current measured at an output tells the instrument how far the output is off the limit.
    static std::uint8_t calibrateOutput(Instrument &instrument, std::uint16_t address, float value, const Moment &)
    {
        const std::size_t limit = (address - kOutputValues) / 12;
        const std::size_t output = (address - kOutputValues) % 12 / 4;
        const double offset = value - OutputNominal(instrument.parameters_.at(kVariantAddr), limit);
        if (!std::isfinite(value) || !Calibration::offsetAllowed(offset))
            return kBadSetting;
        instrument.calibration_.outputOffset[limit][output] = offset;
        return 0;
    }
};

std::span<const Instrument::ParameterRule> Instrument::parameterTable()
{
    using Rule = ParameterRule;
    using enum Rule::Restore;
    constexpr std::uint16_t lastSpeed = kSpeeds.size() - 1;
    static constexpr Rule kTable[] = {
        {.first = kVersionAddr, .last = kParamCountAddr, .writable = false},
        // The number is read from this word for every request: a new one is answered from the
        // next request on (the answer to the write itself is built before the word changes).
        {.first = kLogicalNumberAddr, .low = 1, .high = 247, .refusal = kBadNetworkAddress, .restore = AsWritten},
        {.first = kBrightnessAddr, .last = kDeviceNumberHighAddr},
        // The line follows the first port's speed once the answer to the write is out.
        {.first = kPort1SpeedAddr, .high = lastSpeed, .effect = &Rule::speedInBits, .restore = KnownSpeed},
        {.first = kPort1SpeedAddr + 2},
        {.first = kSchemeAddr, .high = 1, .effect = &Rule::schemeAsRead},
        {.first = kVariantAddr, .high = 1, .mirror = kVariantMirrorAddr, .restore = AsWritten},
        {.first = kLimitMirrorAddr, .last = kVariantMirrorAddr, .writable = false},
        {.first = kPulseModeAddr, .high = 4, .restore = AsWritten},
        {.first = kClearAddr, .high = 0, .effect = &Rule::clearEnergy},
        {.first = kPort2ModeAddr, .high = 1},
        {.first = kPort2SpeedAddr, .high = lastSpeed, .effect = &Rule::speedInBits, .restore = KnownSpeed},
        {.first = kPort2SpeedAddr + 2, .last = kPhaseBMethodAddr},
        {.first = kPowerUpAddr, .high = 5, .fits = &Rule::powerStepFits<+1>, .effect = &Rule::nudgePower<+1>},
        {.first = kPowerDownAddr, .high = 5, .fits = &Rule::powerStepFits<-1>, .effect = &Rule::nudgePower<-1>},
        {.first = kOutputUpAddr, .fits = &Rule::outputStepFits<+1>, .effect = &Rule::stepOutput<+1>},
        {.first = kOutputDownAddr, .fits = &Rule::outputStepFits<-1>, .effect = &Rule::stepOutput<-1>},
        {.first = kOutputLimitAddr, .high = 3, .mirror = kLimitMirrorAddr, .restore = AsWritten},
        {.first = kStoreAddr, .high = 0, .effect = &Rule::keepCalibration},
        {.first = kDisplayLines, .last = kDisplayLinesLast},
        {.first = kCalibReferences, .last = kCalibReferencesEnd - 1, .floatWrite = &Rule::calibrateReference},
        {.first = kOutputValues, .last = kOutputValuesEnd - 1, .floatWrite = &Rule::calibrateOutput},
        {.first = kTransformers, .last = kTransformersLast, .floatWrite = &Rule::keepRatio},
        {.first = kClock, .last = kClockLast, .runWrite = &Rule::setClock},
        {.first = kClearTime, .last = kClearTimeLast, .writable = false},
        {.first = kEnergy, .last = kEnergyLast, .writable = false},
        {.first = kSetpoints, .last = kSetpointsLast},
    };
    return kTable;
}

const Instrument::ParameterRule *Instrument::ruleFor(std::uint16_t address)
{
    for (const auto &rule : parameterTable())
        if (rule.covers(address))
            return &rule;
    return nullptr;
}

std::uint8_t Instrument::checkWrite(std::uint16_t address, std::uint16_t value) const
{
    const ParameterRule *rule = ruleFor(address);
    if (!parameters_.contains(address) || !rule || !rule->writable)
        return kIllegalAddress;
    if (value < rule->low || value > rule->high)
        return rule->refusal;
    return rule->fits ? rule->fits(*this, value) : 0;
}

void Instrument::store(std::uint16_t address, std::uint16_t value, const Moment &moment)
{
    const ParameterRule *rule = ruleFor(address);
    if (rule->effect)
        rule->effect(*this, value, moment);
    parameters_[address] = value;
    if (rule->mirror)
        parameters_[rule->mirror] = value;
}

void Instrument::mirrorWords()
{
    for (const auto &rule : parameterTable())
        if (rule.mirror)
            parameters_[rule.mirror] = parameters_.at(rule.first);
}

bool Instrument::takesFloats(std::uint16_t address)
{
    const ParameterRule *rule = ruleFor(address);
    return rule && rule->floatWrite;
}

std::uint8_t Instrument::writeFloat(std::uint16_t address, float value, const Moment &moment)
{
    // Each float of a run sits at a multiple of four.
    if (address % 4 != 0)
        return kIllegalAddress;
    return ruleFor(address)->floatWrite(*this, address, value, moment);
}

bool Instrument::takesWholeRun(std::uint16_t address)
{
    const ParameterRule *rule = ruleFor(address);
    return rule && rule->runWrite;
}

std::uint8_t Instrument::writeRun(std::uint16_t address, std::span<const std::uint16_t> words, const Moment &moment)
{
    const ParameterRule *rule = ruleFor(address);
    if (address != rule->first)
        return kIllegalAddress;
    return rule->runWrite(*this, words, moment);
}

double Instrument::outputCurrent(std::size_t limit, std::size_t output) const
{
    return OutputNominal(parameters_.at(kVariantAddr), limit) + calibration_.outputOffset[limit][output];
}

std::string Instrument::SaveState() const
{
    std::string out;
    for (const auto &[address, value] : parameters_)
        if (ruleFor(address)->writable)
            out += std::to_string(address) + ' ' + std::to_string(value) + '\n';
    out += metering_.ToLines();
    out += "clock " + std::to_string(clockOffset_) + '\n';
    return out + storedCalibration_.ToLines();
}

bool Instrument::takeClockLine(const std::string &line)
{
    // At most a century either way: what a clock write can set.
    constexpr long long kCentury = 100LL * 366 * 86400;
    std::istringstream fields(line);
    std::string key;
    long long offset = 0;
    if (!(fields >> key >> offset) || key != "clock" || !(fields >> std::ws).eof() || offset < -kCentury ||
        offset > kCentury)
        return false;
    clockOffset_ = offset;
    return true;
}

std::size_t Instrument::RestoreState(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    std::size_t taken = 0;
    while (std::getline(lines, line)) {
        if (storedCalibration_.TakeLine(line) || metering_.TakeLine(line) || takeClockLine(line)) {
            ++taken;
            continue;
        }
        std::istringstream fields(line);
        unsigned long address = 0, value = 0;
        if (!(fields >> address >> value) || address > 0xFFFF || value > 0xFFFF)
            continue;
        const auto it = parameters_.find(std::uint16_t(address));
        const ParameterRule *rule = ruleFor(std::uint16_t(address));
        if (it == parameters_.end() || !rule->writable || !rule->restorable(std::uint16_t(value)))
            continue;
        it->second = std::uint16_t(value);
        ++taken;
    }
    mirrorWords();
    // A restart works with what was stored; changes made since the last store are gone.
    calibration_ = storedCalibration_;
    return taken;
}

} // namespace tavro::sim
