/*
 * Simulates a three-phase meter on a serial line, both its measured load and its answers to
 * requests. PhaseAt builds each phase of a synthetic load: a slow steady drift, or a grid motion
 * when LoadMotion asks for one. MeasuredAt turns the phases into the 31 reported values, and
 * TotalPowerAt feeds the energy counters from the same phases. Instrument keeps its parameter
 * words in a map keyed by byte address. handle first advances the counters, then checks the frame
 * and sends it to read03, write06, write16 or read20. Every answer passes through finish, which
 * appends the CRC.
 */
#include "instrument.h"

#include "crc16.h"
#include "encoding.h"
#include "instrument_map.h"
#include "time_words.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <complex>
#include <numbers>
#include <optional>

namespace tavro::sim {

using namespace map;

namespace {

// Big-endian: the first byte is the high byte.
std::uint16_t be16(const std::uint8_t *p)
{
    return std::uint16_t(p[0] << 8 | p[1]);
}

// Joins four big-endian bytes into a 32-bit pattern and reinterprets it as a float; bit_cast
// requires float to be 32 bits.
float beFloat(const std::uint8_t *p)
{
    return std::bit_cast<float>(std::uint32_t(be16(p)) << 16 | be16(p + 2));
}

void put16(Bytes &out, std::uint16_t v)
{
    out.push_back(std::uint8_t(v >> 8));
    out.push_back(std::uint8_t(v & 0xFF));
}

// Appends the four bytes in FloatToBytes order, the same order floatWord splits into words.
void putFloat(Bytes &out, float v)
{
    std::uint8_t b[4];
    FloatToBytes(v, b);
    out.insert(out.end(), b, b + 4);
}

// Half 0 is the first two bytes FloatToBytes gives and any other half the last two, so a float
// occupies the words at byte addresses a and a + 2.
std::uint16_t floatWord(float v, int half)
{
    std::uint8_t b[4];
    FloatToBytes(v, b);
    return half == 0 ? std::uint16_t(b[0] << 8 | b[1]) : std::uint16_t(b[2] << 8 | b[3]);
}

} // namespace

MeasuredValues MeasuredAt(double t)
{
    return MeasuredAt(t, Calibration{});
}

namespace {

// One phase of the simulated load: voltage and current amplitudes, the angle between them and the
// voltage's own angle. Steady, each drifts by a few tenths of a percent with a period of tens of
// seconds; the periods differ so the phases do not move in lockstep. Moving, the grid's motion
// sets the voltage and current levels and shifts the angle.
struct PhaseLoad {
    double u;
    double i;
    double phi;
    double theta;
};

// Phase k runs 0..2. Phase A's voltage angle stays exactly 0 as the reference. B and C sit at -120
// and -240 degrees plus a wobble of at most 0.15 degrees.
PhaseLoad PhaseAt(int k, double t, const Calibration &calibration, const GridMotion *grid)
{
    using std::numbers::pi;
    constexpr double deg = pi / 180.0;
    constexpr double baseU[3] = {230.2, 229.7, 230.5};
    constexpr double baseI[3] = {5.02, 4.95, 5.08};
    constexpr double basePhi[3] = {25.8, 24.6, 26.9};
    const double w = 2.0 * pi * t;
    const auto &gain = calibration.gain;
    const double theta = -120.0 * k * deg + (k == 0 ? 0.0 : 0.15 * deg * std::sin(w / 45.0 + k));
    // A moving grid scales the base amplitudes and shifts the base angle; the channel gains still
    // apply on top.
    if (grid) {
        const PhaseMotion &motion = grid->phases[std::size_t(k)];
        return PhaseLoad{gain[kSlotUa + k] * baseU[k] * motion.u, gain[kSlotIa + k] * baseI[k] * motion.i,
                         (basePhi[k] + motion.phiDeg) * deg, theta};
    }
    // Steady case with unit gain: phase A voltage stays within 230.2 * (1 ± 0.003), about 229.5 to
    // 230.9 V.
    return PhaseLoad{
        gain[kSlotUa + k] * baseU[k] * (1.0 + 0.003 * std::sin(w / 40.0 + 2.1 * k)),
        gain[kSlotIa + k] * baseI[k] * (1.0 + 0.004 * std::sin(w / 55.0 + 1.3 * k + 0.5)),
        (basePhi[k] + 0.2 * std::sin(w / 70.0 + k)) * deg,
        theta,
    };
}

// Returns nullopt for a steady load, so callers pass a null grid and PhaseAt uses the drift.
std::optional<GridMotion> MotionAt(double t, const LoadMotion &motion)
{
    if (!motion.moving)
        return std::nullopt;
    return GridMotionAt(t, motion.seed);
}

} // namespace

MeasuredValues MeasuredAt(double t, const Calibration &calibration)
{
    return MeasuredAt(t, calibration, LoadMotion{});
}

// Each phase is built as voltage and current phasors; per-phase powers come from the amplitudes
// and the angle between them.
MeasuredValues MeasuredAt(double t, const Calibration &calibration, const LoadMotion &motion)
{
    using std::numbers::pi;
    const double w = 2.0 * pi * t;
    const auto &gain = calibration.gain;
    const std::optional<GridMotion> grid = MotionAt(t, motion);

    MeasuredValues v{};
    std::complex<double> u[3], i[3];
    double sumP = 0, sumQ = 0, sumS = 0;
    for (int k = 0; k < 3; ++k) {
        const PhaseLoad load = PhaseAt(k, t, calibration, grid ? &*grid : nullptr);
        const double um = load.u, im = load.i, phi = load.phi;
        u[k] = std::polar(um, load.theta);
        // The current lags the voltage by phi, so a positive phi gives positive reactive power.
        i[k] = std::polar(im, load.theta - phi);
        // Only active power takes the power trim, so the power factor p / s moves with the trim
        // while q and s do not.
        const double p = calibration.powerTrim[k] * um * im * std::cos(phi);
        const double q = um * im * std::sin(phi);
        const double s = um * im;
        v[kUa + k] = float(um);
        v[kIa + k] = float(im);
        v[kPa + k] = float(p);
        v[kQa + k] = float(q);
        v[kSa + k] = float(s);
        v[kKpa + k] = float(p / s);
        sumP += p;
        sumQ += q;
        sumS += s;
    }
    // Line voltages are measured between the phases and calibrated on their own; the third one
    // closes the triangle of the other two.
    const std::complex<double> ab = gain[kSlotUab] * (u[0] - u[1]);
    const std::complex<double> bc = gain[kSlotUbc] * (u[1] - u[2]);
    const double uab = std::abs(ab);
    const double ubc = std::abs(bc);
    // ab + bc reduces to u[0] - u[2] when both gains are equal.
    const double uca = std::abs(ab + bc);
    v[kUab] = float(uab);
    v[kUbc] = float(ubc);
    v[kUca] = float(uca);
    v[kP] = float(sumP);
    v[kQ] = float(sumQ);
    v[kS] = float(sumS);
    v[kKp] = float(sumP / sumS);
    v[kF] = float(grid ? grid->frequency : 50.0 + 0.02 * std::sin(w / 30.0));
    // These means use the phasor magnitudes, which equal the gained amplitudes computed above.
    v[kUfMean] = float((std::abs(u[0]) + std::abs(u[1]) + std::abs(u[2])) / 3.0);
    v[kIMean] = float((std::abs(i[0]) + std::abs(i[1]) + std::abs(i[2])) / 3.0);
    v[kUlMean] = float((uab + ubc + uca) / 3.0);
    // Zero-sequence values: a third of the phasor sum. This is near zero for the nearly balanced
    // load and nonzero only through the unequal amplitudes and angles.
    v[kU0] = float(std::abs(u[0] + u[1] + u[2]) / 3.0);
    v[kI0] = float(std::abs(i[0] + i[1] + i[2]) / 3.0);
    return v;
}

// Repeats the per-phase power sums of MeasuredAt in double without float rounding, so the counters
// integrate the same quantities that kP and kQ report.
TotalPower TotalPowerAt(double t, const Calibration &calibration, const LoadMotion &motion)
{
    const std::optional<GridMotion> grid = MotionAt(t, motion);
    TotalPower total;
    for (int k = 0; k < 3; ++k) {
        const PhaseLoad load = PhaseAt(k, t, calibration, grid ? &*grid : nullptr);
        total.p += calibration.powerTrim[k] * load.u * load.i * std::cos(load.phi);
        total.q += load.u * load.i * std::sin(load.phi);
    }
    return total;
}

// Only the addresses added here exist: word, checkWrite and RestoreState refuse any other address.
Instrument::Instrument(const InstrumentConfig &config)
    : forcedExceptions_(config.forcedExceptions), metering_(config.motion)
{
    // What each word may hold and what a write of it does: parameterTable().
    auto add = [this](std::uint16_t address, std::uint16_t value) { parameters_[address] = value; };
    add(kVersionAddr, config.version);
    add(kParamCountAddr, std::uint16_t(kMeasuredCount));
    add(kLogicalNumberAddr, config.address);
    add(kBrightnessAddr, 2);
    // Split in decimal: 123456 is stored as low 3456 and high 12.
    add(kDeviceNumberLowAddr, std::uint16_t(config.deviceNumber % 10000));
    add(kDeviceNumberHighAddr, std::uint16_t(config.deviceNumber / 10000));
    add(kPort1SpeedAddr, std::uint16_t(config.port1Speed));
    // Zeroes the even words 526..538; kVariantAddr, inside this span, is then set to 1, so it must
    // come after.
    for (std::uint16_t a = 526; a <= 538; a += 2)
        add(a, 0);
    add(kVariantAddr, 1);
    // Instruments with a program version byte of at most 199 have no second Modbus port settings.
    if ((config.version & 0xFF) > 199) {
        add(kPort2ModeAddr, 1);
        add(kPort2SpeedAddr, 9600);
        add(544, 0);
    }
    add(kPhaseBMethodAddr, 0);
    for (std::uint16_t a : {kPowerUpAddr, kPowerDownAddr, kOutputUpAddr, kOutputDownAddr, kOutputLimitAddr, kStoreAddr})
        add(a, 0);
    for (std::uint16_t a = kDisplayLines; a <= kDisplayLinesLast; a += 2)
        add(a, 0);
    // Primary values are kept 1.3 times the rated ones, as an instrument set up for 100 V / 5 A.
    addFloat(kTransformers, 130.0f);
    addFloat(kTransformers + 4, 100.0f);
    addFloat(kTransformers + 8, 6.5f);
    addFloat(kTransformers + 12, 5.0f);
    for (std::uint16_t a = kSetpoints; a <= kSetpointsLast; a += 2)
        add(a, 0);
    // Must come last, so that mirror words copy the final values, such as the variant's 1.
    mirrorWords();
}

void Instrument::addFloat(std::uint16_t address, float value)
{
    parameters_[address] = floatWord(value, 0);
    parameters_[std::uint16_t(address + 2)] = floatWord(value, 1);
}

std::uint8_t Instrument::address() const
{
    // at() throws for a missing key; the constructor always adds this word.
    return std::uint8_t(parameters_.at(kLogicalNumberAddr));
}

std::uint32_t Instrument::port1Speed() const
{
    return parameters_.at(kPort1SpeedAddr);
}

// Output currents are computed from the calibration, not stored. For example, 1938 is offset 18,
// which gives limit 1, output 1 and the second word of the float. Odd addresses in that range are
// refused.
bool Instrument::word(std::uint16_t address, std::uint16_t &value) const
{
    if (address >= kOutputValues && address < kOutputValuesEnd) {
        if (address % 2 != 0)
            return false;
        const std::size_t offset = address - kOutputValues;
        value = floatWord(float(outputCurrent(offset / 12, offset % 12 / 4)), int(offset % 4 / 2));
        return true;
    }
    const auto it = parameters_.find(address);
    if (it == parameters_.end())
        return false;
    value = it->second;
    return true;
}

Answer Instrument::handle(const std::uint8_t *frame, std::size_t length, const Moment &moment)
{
    // The counters run whatever the line carries.
    runTo(moment);
    // Answers nothing for a short frame, a frame whose CRC does not check, or another logical
    // number. The length check guards the reads of frame[0] and frame[1].
    if (length < 4 || CalcCRC16(frame, length) != 0 || frame[0] != address())
        return {};
    const std::uint8_t function = frame[1];
    // Address, function, four data bytes and two CRC bytes make eight.
    if (function == 0x03 && length == 8)
        return read03(frame, moment);
    if (function == 0x06 && length == 8)
        return write06(frame, moment);
    if (function == 0x10 && length >= 9)
        return write16(frame, length, moment);
    if (function == 0x14 && length == 11)
        return read20(frame, moment);
    // A known function with the wrong length is an illegal value; any other function is an illegal
    // function.
    if (function == 0x03 || function == 0x06 || function == 0x10 || function == 0x14)
        return exception(function, kIllegalValue);
    return exception(function, kIllegalFunction);
}

// The first configured address inside [first, end) wins, in configuration order; 0 means none
// applies.
std::uint8_t Instrument::forcedException(std::uint32_t first, std::uint32_t end) const
{
    for (const auto &[address, code] : forcedExceptions_)
        if (address >= first && address < end)
            return code;
    return 0;
}

Answer Instrument::read03(const std::uint8_t *frame, const Moment &moment)
{
    // start is a byte address and count is in words, so each word spans two addresses.
    const std::uint32_t start = be16(frame + 2);
    const std::uint32_t count = be16(frame + 4);
    // At most 125 words keeps the byte count, 250, within one byte.
    if (count == 0 || count > 125)
        return exception(0x03, kIllegalValue);
    const std::uint32_t end = start + 2 * count;
    if (const auto code = forcedException(start, end))
        return exception(0x03, code);

    Bytes out{address(), 0x03, std::uint8_t(2 * count)};
    bool measuredTaken = false;
    MeasuredValues measured{};
    for (std::uint32_t a = start; a < end; a += 2) {
        // Measured values are computed once per request, so every word in one answer belongs to
        // the same instant. Odd addresses go on to wordAt, where only stored odd words such as the
        // command bytes exist.
        if (a < kMeasuredEnd && a % 2 == 0) {
            if (!measuredTaken) {
                measured = measuredAt(moment.uptime);
                measuredTaken = true;
            }
            // Each value spans four bytes: address 6 gives measured[1], second word.
            put16(out, floatWord(measured[a / 4], int(a % 4 / 2)));
            continue;
        }
        std::uint16_t value;
        // start + 2 * count can pass 0xFFFF when start is near the top.
        if (a > 0xFFFF || !wordAt(std::uint16_t(a), moment, value))
            return exception(0x03, kIllegalAddress);
        put16(out, value);
    }
    return finish(std::move(out));
}

bool Instrument::wordAt(std::uint16_t address, const Moment &moment, std::uint16_t &value) const
{
    const auto timeWord = [&](std::uint16_t first, std::time_t t) {
        value = LocalTimeWords(t)[(address - first) / 2];
        return true;
    };
    // Seven words from the base; index (address - first) / 2 picks one, and odd addresses are
    // refused.
    if (address >= kClock && address < kClock + 14u)
        return address % 2 == 0 && timeWord(kClock, moment.wall + std::time_t(clockOffset_));
    if (address >= kClearTime && address < kClearTime + 14u)
        return address % 2 == 0 && timeWord(kClearTime, metering_.clearedAt());
    if (address >= kEnergy && address < kEnergy + 16u) {
        if (address % 2 != 0)
            return false;
        const std::size_t offset = address - kEnergy;
        value = floatWord(float(metering_.counters()[offset / 4]), int(offset % 4 / 2));
        return true;
    }
    return word(address, value);
}

Answer Instrument::write06(const std::uint8_t *frame, const Moment &moment)
{
    const std::uint16_t address = be16(frame + 2);
    const std::uint16_t value = be16(frame + 4);
    // The forced-exception range covers the written word's two bytes.
    if (const auto code = forcedException(address, std::uint32_t(address) + 2))
        return exception(0x06, code);
    if (const auto code = checkWrite(address, value))
        return exception(0x06, code);
    // The echo is the request without its CRC; finish adds a fresh one.
    Bytes echo(frame, frame + 6);
    store(address, value, moment);
    return finish(std::move(echo));
}

Answer Instrument::write16(const std::uint8_t *frame, std::size_t length, const Moment &moment)
{
    const std::uint16_t start = be16(frame + 2);
    const std::uint16_t count = be16(frame + 4);
    const std::uint8_t byteCount = frame[6];
    // The list form carries its byte count of values; the single-float form always four bytes,
    // whatever its count and byte count say.
    std::size_t valueBytes;
    // The list form is seven header bytes, then the values, then two CRC bytes: count 2 with byte
    // count 4 gives 13.
    if (length == 9u + byteCount && byteCount == 2u * count && count >= 1 && count <= 123)
        valueBytes = byteCount;
    else if (length == 13)
        valueBytes = 4;
    else
        return exception(0x10, kIllegalValue);

    std::vector<std::pair<std::uint16_t, std::uint16_t>> writes;
    // Addresses step by two; a run that passes 0xFFFF is refused before anything is written.
    for (std::size_t i = 0; i < valueBytes / 2; ++i) {
        const std::uint32_t address = start + 2u * i;
        if (address > 0xFFFF)
            return exception(0x10, kIllegalAddress);
        writes.emplace_back(std::uint16_t(address), be16(frame + 7 + 2 * i));
    }
    if (const auto code = forcedException(start, std::uint32_t(start) + valueBytes))
        return exception(0x10, code);
    // Float runs and whole runs are dispatched on the start address alone, before any plain-word
    // checks.
    if (takesFloats(start)) {
        if (valueBytes != 4)
            return exception(0x10, kIllegalValue);
        if (const auto code = writeFloat(start, beFloat(frame + 7), moment))
            return exception(0x10, code);
        return finish(Bytes(frame, frame + 6));
    }
    if (takesWholeRun(start)) {
        std::vector<std::uint16_t> words;
        for (const auto &[address, value] : writes)
            words.push_back(value);
        if (const auto code = writeRun(start, words, moment))
            return exception(0x10, code);
        return finish(Bytes(frame, frame + 6));
    }
    // The device number is written high part first but read back with the low part first.
    if (start == kDeviceNumberLowAddr && writes.size() == 2)
        std::swap(writes[0].second, writes[1].second);
    // Every word is checked before any is stored, so a refused word leaves all of them unchanged.
    for (const auto &[address, value] : writes)
        if (const auto code = checkWrite(address, value))
            return exception(0x10, code);
    for (const auto &[address, value] : writes)
        store(address, value, moment);
    Bytes out(frame, frame + 6);
    return finish(std::move(out));
}

Answer Instrument::read20(const std::uint8_t *frame, const Moment &moment)
{
    // The instrument's own form: byte count 12, file, first record, length in registers.
    const std::uint16_t file = be16(frame + 3);
    const std::uint16_t first = be16(frame + 5);
    const std::uint16_t registers = be16(frame + 7);
    Profile profile;
    if (file == kProfile3minFile)
        profile = Profile::ThreeMinute;
    else if (file == kProfile30minFile)
        profile = Profile::HalfHour;
    else
        return exception(0x14, kIllegalAddress);
    // Nine registers make a record, but the length counts eight per record; an answer tells its
    // number of records in four bits.
    if (frame[2] != 12 || registers == 0 || registers % 8 != 0 || registers / 8 > 15)
        return exception(0x14, kIllegalValue);

    std::vector<ProfileRecord> records;
    // Stops at the first index Metering has no record for, returning the records before it.
    for (std::size_t index = first; index < std::size_t(first) + registers / 8; ++index) {
        const auto record = metering_.record(profile, index, address(), moment, calibration_);
        if (!record)
            break;
        records.push_back(*record);
    }
    // Records past the clearing or past what is kept: a block that runs into them holds the
    // records before them only; a block that starts there is no block.
    if (records.empty())
        return exception(0x14, kIllegalAddress);
    const std::size_t n = records.size();
    // Each record is nine registers, 18 bytes; the next byte puts the record count in its high
    // four bits, so 2 records give 38 and 0x20.
    Bytes out{address(), 0x14, std::uint8_t(2 + 18 * n), std::uint8_t(n << 4), 0};
    for (const ProfileRecord &record : records) {
        for (const float v : record.power)
            putFloat(out, v);
        put16(out, record.status);
    }
    return finish(std::move(out));
}

Answer Instrument::exception(std::uint8_t function, std::uint8_t code) const
{
    // Sets the function's high bit; the code is also copied into Answer.exception.
    Answer answer = finish(Bytes{address(), std::uint8_t(function | 0x80), code});
    answer.exception = code;
    return answer;
}

Answer Instrument::finish(Bytes bytes) const
{
    const auto crc = CalcCRC16(bytes.data(), bytes.size());
    // The CRC goes low byte first.
    bytes.push_back(std::uint8_t(crc & 0xFF));
    bytes.push_back(std::uint8_t(crc >> 8));
    return Answer{std::move(bytes), 0};
}

} // namespace tavro::sim
