/*
 * Packs and unpacks the external indicator's 60-byte configuration block. A write frame is the
 * write command, three channel records at 17-byte steps, two trailing 1.0 singles and the scheme
 * byte, then a CRC over header and block. A read frame is the read command and its CRC.
 * DecodeIndConfigBlock walks the same record layout but takes back only codes, setpoints and
 * scheme. The last two functions sort quantity codes for the three-wire scheme, the first of them
 * through the setpoint groups.
 */
#include "indicator_frames.h"

#include "crc16.h"
#include "setpoints.h"

#include <algorithm>
#include <bit>
#include <optional>

namespace {

constexpr std::uint8_t kWriteCommand[kIndHeaderLength] = {0x03, 0x00, 0xE0};
constexpr std::uint8_t kReadCommand[kIndHeaderLength] = {0x03, 0x00, 0xF0};

// Offsets within a channel record and within the block.
constexpr std::size_t kCodeAt = 0;
// Each single takes four bytes, so a record runs code at 0, singles at 1..4, 5..8, 9..12 and
// 13..16, ending at 17, which is kIndChannelRecordLength.
constexpr std::size_t kFixedOneAt = 1;
constexpr std::size_t kFixedMinusOneAt = 5;
constexpr std::size_t kUpperAt = 9;
constexpr std::size_t kLowerAt = 13;
// Three records fill block bytes 0..50; the two trailer singles take 51..58 and the scheme is byte
// 59, the last of the 60.
constexpr std::size_t kTrailerFirstAt = 51;
constexpr std::size_t kTrailerSecondAt = 55;
constexpr std::size_t kSchemeAt = 59;

} // namespace

void PutIndSingle(std::uint8_t *at, float value)
{
    // The float's bit pattern is written lowest byte first: 1.0f is 0x3F800000 and goes out as 00
    // 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (int i = 0; i < 4; ++i)
        at[i] = std::uint8_t(bits >> (8 * i));
}

float GetIndSingle(const std::uint8_t *at)
{
    std::uint32_t bits = 0;
    for (int i = 0; i < 4; ++i)
        bits |= std::uint32_t(at[i]) << (8 * i);
    return std::bit_cast<float>(bits);
}

IndWriteFrame BuildIndWriteFrame(const IndConfig &config)
{
    IndWriteFrame frame{};
    std::copy(std::begin(kWriteCommand), std::end(kWriteCommand), frame.begin());
    std::uint8_t *block = frame.data() + kIndHeaderLength;
    for (std::size_t ch = 0; ch < config.channels.size(); ++ch) {
        std::uint8_t *record = block + ch * kIndChannelRecordLength;
        const IndChannelConfig &channel = config.channels[ch];
        record[kCodeAt] = channel.code;
        PutIndSingle(record + kFixedOneAt, 1.0f);
        PutIndSingle(record + kFixedMinusOneAt, -1.0f);
        PutIndSingle(record + kUpperAt, channel.upper);
        PutIndSingle(record + kLowerAt, channel.lower);
    }
    PutIndSingle(block + kTrailerFirstAt, 1.0f);
    PutIndSingle(block + kTrailerSecondAt, 1.0f);
    block[kSchemeAt] = config.scheme;
    // The CRC is computed over header and block together, 3 + 60 = 63 bytes.
    tavro::AppendCRC16(frame.data(), kIndHeaderLength + kIndConfigBlockLength);
    return frame;
}

IndReadFrame BuildIndReadFrame()
{
    IndReadFrame frame{};
    std::copy(std::begin(kReadCommand), std::end(kReadCommand), frame.begin());
    tavro::AppendCRC16(frame.data(), kIndHeaderLength);
    return frame;
}

IndConfig DecodeIndConfigBlock(const std::uint8_t *block)
{
    IndConfig config;
    for (std::size_t ch = 0; ch < config.channels.size(); ++ch) {
        const std::uint8_t *record = block + ch * kIndChannelRecordLength;
        // The caller must supply all 60 block bytes; the setpoints come back as the stored
        // fractions, not as percent.
        config.channels[ch] = {record[kCodeAt], GetIndSingle(record + kUpperAt), GetIndSingle(record + kLowerAt)};
    }
    config.scheme = block[kSchemeAt];
    return config;
}

bool IsNoInfoCode(int code)
{
    // A code outside 0..30 gives no group, which equals neither group, so the answer is false.
    const std::optional<SetpointGroup> group = SetpointGroupOf(code);
    return group == SetpointGroup::PhaseVoltage || group == SetpointGroup::PhasePower;
}

bool IsSchemeCheckCode(std::uint8_t code)
{
    // For example 10 (Pb) gives true, while 5 (Ic) and 255 give false.
    return code <= 2 || (code >= 9 && code <= 20);
}
