#pragma once
// The external three-channel indicator on the same line as the instrument. It does not speak
// Modbus: it has two frames of its own, both with the Modbus CRC (low byte first),
//
//   write   03 00 E0, the 60-byte configuration, CRC      65 bytes, answered 03 00 E0 3C CRC (6 bytes)
//   read    03 00 F0, CRC (always 03 00 F0 81 84)          5 bytes, answered 03 00 F0, the configuration, CRC
//
// and keeps the configuration as written, byte for byte: a quantity code beyond the 31 known
// ones comes back as it went in. The answer to a write repeats the command and the number of
// bytes taken (3C = 60).
//
// Telling the two devices apart: the indicator claims only its two frames, by their first three
// bytes, their length and their CRC, and leaves anything else to the instrument. The instrument,
// whose logical number may be 3 as well, never claims bytes that start 03 00 E0 or 03 00 F0:
// 00 is no Modbus function, so nothing of the instrument's is lost.
#include "line_devices.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>

namespace tavro::sim {

// Whether the bytes start with the three bytes of one of the indicator's frames.
bool IndicatorFrameStart(const std::uint8_t *bytes, std::size_t length);

class IndicatorResponder final : public Responder {
public:
    static constexpr std::size_t kBlockLength = 60;
    static constexpr std::size_t kWriteLength = 3 + kBlockLength + 2;
    static constexpr std::size_t kReadLength = 5;
    static constexpr std::uint8_t kWriteCommand = 0xE0;
    static constexpr std::uint8_t kReadCommand = 0xF0;
    using Block = std::array<std::uint8_t, kBlockLength>;

    // What an indicator holds before anything is written: voltage Ua, current Ia and active power
    // Pa with their usual setpoints (130/0, 120/0, 120/-120 %), four-wire network.
    static Block FactoryBlock();

    IndicatorResponder() : block_(FactoryBlock()) {}

    const Block &block() const { return block_; }
    // Called after every write taken, before its answer goes out.
    void onWritten(std::function<void()> written) { written_ = std::move(written); }

    // The configuration kept across restarts: one line "indicator" and the 60 bytes in hex.
    // RestoreState takes that line and skips any other; it returns the number of lines taken.
    std::string SaveState() const;
    std::size_t RestoreState(const std::string &text);

    FrameClaim claim(const std::uint8_t *bytes, std::size_t length, bool silent) const override;
    Answer answer(const Bytes &frame, const Moment &moment) override;

private:
    Block block_;
    std::function<void()> written_;
};

} // namespace tavro::sim
