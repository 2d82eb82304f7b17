#pragma once
// The instrument's information channel: with its second port in the mode "Информ." the
// instrument sends, unasked and back to back at 9600 bit/s, one 142-byte frame after another:
//
//   offset  0  55 AA 01 80 8E (8E = 142, the length)
//           5  status: 0 normal, anything else an error code
//           6  voltage limit, single       10  current limit, single
//          14  logical number              15  program version (low byte of its word)
//          16  the 31 measured values, 4 bytes each, in the order of the measured block
//         140  CRC-16 over bytes 0..139, low byte first
//
// Every 4-byte value goes low 16 bits first, each half high byte first. A measured value is a
// single x, the quantity as a fraction of its scale, or a marker (no data, above or below range).
// The scales are those the program shows the values with, so x is the exact inverse:
//
//   phase voltages, their mean, U0      x = U / (Ulimit · 1.25)
//   currents, their mean, I0            x = I / Ilimit
//   line voltages, their mean           x = U / (Ulimit · 1.7321 · 1.25)   (Ulimit · 1.25 without Ua)
//   phase powers P, Q, S                x = P / (Ulimit · Ilimit)
//   total powers P, Q, S                x = P / (3 · Ulimit · Ilimit)      (1.7321 · ... without Ua)
//   frequency                           x = (f − 45) / 10
//   power factors                       x = the factor
//
// "Without Ua": when value 0 is the no-data marker the program takes the network for one without
// phase voltages and uses the other line and total scales; the frame follows it.
#include "instrument.h"
#include "line_devices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace tavro::sim {

constexpr std::size_t kChannelFrameLength = 142;
constexpr std::array<std::uint8_t, 5> kChannelHeader = {0x55, 0xAA, 0x01, 0x80, 0x8E};
// The channel always runs at this speed.
constexpr std::uint32_t kChannelBaud = 9600;

// What a measured value may be replaced with.
enum class ChannelMarker : std::uint8_t {
    NoData,     // 0xFFFFFFFF
    AboveRange, // 0xEFFFFFFF
    BelowRange, // 0xDFFFFFFF
};
std::uint32_t MarkerPattern(ChannelMarker marker);

using ChannelValues = std::array<std::uint32_t, kMeasuredCount>; // raw 32-bit patterns

struct ChannelContent {
    std::uint8_t status = 0;
    float uLimit = 100.0f;
    float iLimit = 5.0f;
    std::uint8_t logicalNumber = 1;
    std::uint8_t version = 0;
    ChannelValues values{};
};

// Quantity k's value as the fraction the frame carries; nothing when the value has no such
// fraction (a scale that is not a positive number, a value that is not one).
std::optional<float> ChannelFraction(std::size_t k, double value, float uLimit, float iLimit, bool noPhaseU);

// The raw values for measured values: the fractions, or the marker given for a quantity. A value
// without a fraction is sent as no data.
ChannelValues ChannelRawValues(const MeasuredValues &measured, float uLimit, float iLimit,
                               const std::vector<std::pair<std::size_t, ChannelMarker>> &markers);

// Appends a 4-byte value in the channel's byte order.
void PutChannelWord(Bytes &out, std::uint32_t pattern);

// The whole frame, CRC included.
Bytes ChannelFrame(const ChannelContent &content);

// Faults and choices of the channel; every N counts frames from 1, 0 means never.
struct ChannelOptions {
    std::uint8_t status = 0;
    std::vector<std::pair<std::size_t, ChannelMarker>> markers; // quantity index, marker
    unsigned corruptEvery = 0;                                  // a bit of the first value flipped: the CRC fails
    unsigned gapEvery = 0;                                      // after the frame, the line stays quiet ...
    unsigned gapMs = 1500;                                      // ... this long before the next one
    unsigned garbageEvery = 0;                                  // bytes that make no frame follow the frame ...
    unsigned garbageBytes = 16;                                 // ... this many
};

// The channel as a device on the line. Its frames follow each other without a gap: the next one
// starts when the previous one has left the wire, and never sooner than the 142 bytes take at
// 9600 bit/s after the previous one started (a line that is not paced writes a frame at once).
// A frame is built from the instrument's values when it is due; if an answer is on the wire
// then, the frame follows the answer.
class ChannelTalker final : public Talker {
public:
    enum class Runs {
        Always,           // the line is the channel and nothing else
        WhileInformation, // the line is also the second port: frames only while its mode word
                          // (540) holds 0, "Информ."; an instrument without that word never sends
    };
    static constexpr std::size_t kCorruptedByte = 16; // the first value's first byte

    ChannelTalker(const Instrument &instrument, const ChannelOptions &options, Runs runs);

    // Where the faults are told, as the line logs its events.
    void onLog(std::function<void(const std::string &)> log) { log_ = std::move(log); }

    // Whether the instrument sends now.
    bool sending() const;
    // What a frame holds at a moment.
    ChannelContent contentAt(const Moment &moment) const;
    std::size_t framesTaken() const { return frames_; }

    std::optional<std::int64_t> nextDue(std::int64_t now) const override;
    Bytes take(std::int64_t now, const Moment &moment) override;
    void sent(std::int64_t end) override;

private:
    static bool due(unsigned every, std::size_t n) { return every != 0 && n % every == 0; }
    void log(const std::string &line) const;

    const Instrument &instrument_;
    ChannelOptions options_;
    Runs runs_;
    std::function<void(const std::string &)> log_;
    std::size_t frames_ = 0;
    bool onTheWire_ = false;       // a frame taken has not left the wire yet
    std::int64_t takenAt_ = 0;     // when the last frame started
    std::int64_t nextFrameAt_ = 0; // planned once the last frame has left the wire
};

} // namespace tavro::sim
