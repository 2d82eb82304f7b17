/*
 * Builds the information channel's 142-byte frames and paces them on the line. ChannelFraction
 * turns each measured value into a fraction of a scale that scalesFor derives from the two
 * transformer limits. ChannelRawValues puts markers in place of values, and PutChannelWord and
 * ChannelFrame lay out the bytes and the CRC. ChannelTalker ties this to the line: nextDue says
 * when a frame may start, take builds it from the instrument's values and applies corruption or
 * garbage, and sent plans the next start. take and sent alternate, and onTheWire_ keeps nextDue
 * empty between them.
 */
#include "information_channel.h"

#include "crc16.h"
#include "instrument_map.h"
#include "line_timing.h"

#include <algorithm>
#include <bit>
#include <cmath>

namespace tavro::sim {

using namespace map;

namespace {

// Bytes between frames when garbage is due: the start of a header that never completes.
constexpr std::array<std::uint8_t, 5> kNearHeader = {0x55, 0xAA, 0x01, 0x80, 0x00};

// The limits derived from the two in the frame, in single precision as the program derives them.
struct Scales {
    float phaseU;
    float current;
    float lineU;
    float phasePower;
    float totalPower;
};

// Without phase voltages the voltage limit already is a line voltage, and the total is √3 rather
// than 3 phase powers. For example, uLimit 100 and iLimit 5 give phase power 500 and a total of
// 1500, or about 866 without Ua.
Scales scalesFor(float uLimit, float iLimit, bool noPhaseU)
{
    const float phasePower = uLimit * iLimit;
    const float lineU = noPhaseU ? uLimit : uLimit * 1.7321f;
    const float totalPower = noPhaseU ? phasePower * 1.7321f : phasePower * 3.0f;
    return Scales{uLimit, iLimit, lineU, phasePower, totalPower};
}

// The division is done in double and narrowed to float. A quotient that overflows float is refused
// like a bad scale; a NaN scale fails the first test.
std::optional<float> fraction(double value, double scale)
{
    if (!(scale > 0.0) || !std::isfinite(scale) || !std::isfinite(value))
        return std::nullopt;
    const float x = float(value / scale);
    if (!std::isfinite(x))
        return std::nullopt;
    return x;
}

// A float kept in two parameter words, high word first.
float wordsFloat(const Instrument &instrument, std::uint16_t address)
{
    // If either word cannot be read the limit becomes 0, so every scale built from it is refused
    // and those values go out as no data.
    std::uint16_t high = 0, low = 0;
    if (!instrument.word(address, high) || !instrument.word(std::uint16_t(address + 2), low))
        return 0.0f;
    return std::bit_cast<float>(std::uint32_t(high) << 16 | low);
}

} // namespace

std::uint32_t MarkerPattern(ChannelMarker marker)
{
    switch (marker) {
    case ChannelMarker::AboveRange:
        return 0xEFFFFFFFu;
    case ChannelMarker::BelowRange:
        return 0xDFFFFFFFu;
    case ChannelMarker::NoData:
        break;
    }
    return 0xFFFFFFFFu;
}

std::optional<float> ChannelFraction(std::size_t k, double value, float uLimit, float iLimit, bool noPhaseU)
{
    const Scales scales = scalesFor(uLimit, iLimit, noPhaseU);
    switch (k) {
    case kUa:
    case kUb:
    case kUc:
    case kUfMean:
    case kU0:
        // For example, Ua 57.7 with uLimit 57.7 gives 57.7 / 72.125 = 0.8.
        return fraction(value, double(scales.phaseU) * 1.25);
    case kIa:
    case kIb:
    case kIc:
    case kIMean:
    case kI0:
        return fraction(value, scales.current);
    case kUab:
    case kUbc:
    case kUca:
    case kUlMean:
        return fraction(value, double(scales.lineU) * 1.25);
    case kPa:
    case kPb:
    case kPc:
    case kQa:
    case kQb:
    case kQc:
    case kSa:
    case kSb:
    case kSc:
        return fraction(value, scales.phasePower);
    case kP:
    case kQ:
    case kS:
        return fraction(value, scales.totalPower);
    case kF:
        // For example, 50 Hz gives (50 − 45) / 10 = 0.5.
        return fraction(value - 45.0, 10.0);
    case kKpa:
    case kKpb:
    case kKpc:
    case kKp:
        return fraction(value, 1.0);
    // Indices outside the listed quantities have no fraction, and ChannelRawValues sends them as
    // no data.
    default:
        return std::nullopt;
    }
}

ChannelValues ChannelRawValues(const MeasuredValues &measured, float uLimit, float iLimit,
                               const std::vector<std::pair<std::size_t, ChannelMarker>> &markers)
{
    // Markers with an index past the block are ignored. A later marker for the same index replaces
    // an earlier one.
    std::array<std::optional<ChannelMarker>, kMeasuredCount> marked{};
    for (const auto &[k, marker] : markers)
        if (k < kMeasuredCount)
            marked[k] = marker;
    // Only a NoData marker on Ua switches the scales; a Ua value that merely has no fraction does
    // not.
    const bool noPhaseU = marked[kUa] == ChannelMarker::NoData;
    ChannelValues values{};
    for (std::size_t k = 0; k < kMeasuredCount; ++k) {
        if (marked[k]) {
            values[k] = MarkerPattern(*marked[k]);
            continue;
        }
        const auto x = ChannelFraction(k, measured[k], uLimit, iLimit, noPhaseU);
        values[k] = x ? std::bit_cast<std::uint32_t>(*x) : MarkerPattern(ChannelMarker::NoData);
    }
    return values;
}

void PutChannelWord(Bytes &out, std::uint32_t pattern)
{
    // Byte order is bits 8..15, 0..7, 24..31, 16..23, so 1.0f (0x3F800000) goes out as 00 00 3F
    // 80.
    out.push_back(std::uint8_t(pattern >> 8));
    out.push_back(std::uint8_t(pattern));
    out.push_back(std::uint8_t(pattern >> 24));
    out.push_back(std::uint8_t(pattern >> 16));
}

Bytes ChannelFrame(const ChannelContent &content)
{
    Bytes frame(kChannelHeader.begin(), kChannelHeader.end());
    frame.reserve(kChannelFrameLength);
    frame.push_back(content.status);
    PutChannelWord(frame, std::bit_cast<std::uint32_t>(content.uLimit));
    PutChannelWord(frame, std::bit_cast<std::uint32_t>(content.iLimit));
    frame.push_back(content.logicalNumber);
    frame.push_back(content.version);
    for (const std::uint32_t value : content.values)
        PutChannelWord(frame, value);
    // The CRC covers the first 140 bytes: 16 of header, status, limits, number and version, then
    // 31 values of 4 bytes.
    const std::uint16_t crc = CalcCRC16(frame.data(), frame.size());
    frame.push_back(std::uint8_t(crc & 0xFF));
    frame.push_back(std::uint8_t(crc >> 8));
    return frame;
}

ChannelTalker::ChannelTalker(const Instrument &instrument, const ChannelOptions &options, Runs runs)
    : instrument_(instrument), options_(options), runs_(runs)
{
}

bool ChannelTalker::sending() const
{
    if (runs_ == Runs::Always)
        return true;
    // mode starts at 1, so a word that cannot be read never counts as mode 0.
    std::uint16_t mode = 1;
    return instrument_.word(kPort2ModeAddr, mode) && mode == 0;
}

ChannelContent ChannelTalker::contentAt(const Moment &moment) const
{
    ChannelContent content;
    content.status = options_.status;
    // The limits are the secondary values of the voltage and current transformers.
    content.uLimit = wordsFloat(instrument_, Instrument::kTransformers + 4);
    content.iLimit = wordsFloat(instrument_, Instrument::kTransformers + 12);
    content.logicalNumber = instrument_.address();
    std::uint16_t version = 0;
    // If the word cannot be read, version stays 0.
    instrument_.word(kVersionAddr, version);
    content.version = std::uint8_t(version & 0xFF);
    content.values =
        ChannelRawValues(instrument_.measuredAt(moment.uptime), content.uLimit, content.iLimit, options_.markers);
    return content;
}

std::optional<std::int64_t> ChannelTalker::nextDue(std::int64_t now) const
{
    if (!sending() || onTheWire_)
        return std::nullopt;
    // A plan already past (the channel was silent, or the line woke late) starts the frame now:
    // never from the past, which would put a burst of it on the wire at once.
    return std::max(nextFrameAt_, now);
}

Bytes ChannelTalker::take(std::int64_t now, const Moment &moment)
{
    // frames_ counts from 1, so every-N faults fire on frames N, 2N and so on.
    const std::size_t n = ++frames_;
    Bytes bytes = ChannelFrame(contentAt(moment));
    if (due(options_.corruptEvery, n)) {
        // The bit is flipped after ChannelFrame has added the CRC, so the frame's CRC no longer
        // matches.
        bytes[kCorruptedByte] ^= 0x01;
        log("channel corrupt " + std::to_string(n));
    }
    if (due(options_.garbageEvery, n)) {
        // The garbage cycles through the five near-header bytes; 16 bytes give three full runs and
        // one more 0x55.
        for (unsigned i = 0; i < options_.garbageBytes; ++i)
            bytes.push_back(kNearHeader[i % kNearHeader.size()]);
        log("channel garbage " + std::to_string(options_.garbageBytes));
    }
    // onTheWire_ stays set until sent, so nextDue offers no frame in between.
    onTheWire_ = true;
    takenAt_ = now;
    return bytes;
}

void ChannelTalker::sent(std::int64_t end)
{
    onTheWire_ = false;
    // A frame at the channel's speed, whatever the line did with it.
    nextFrameAt_ = std::max(end, takenAt_ + LineTiming(kChannelBaud).bytesNs(kChannelFrameLength));
    // The gap test uses the number of the frame just sent, and the milliseconds are turned into
    // nanoseconds.
    if (due(options_.gapEvery, frames_)) {
        nextFrameAt_ += std::int64_t(options_.gapMs) * 1'000'000;
        log("channel gap " + std::to_string(options_.gapMs) + " ms");
    }
}

void ChannelTalker::log(const std::string &line) const
{
    if (log_)
        log_(line);
}

} // namespace tavro::sim
