#pragma once
// The external indicator's own frames: the configuration block with its three channel records,
// the write and read requests that carry it, and the quantities the three-wire scheme restricts.
#include <array>
#include <cstddef>
#include <cstdint>

constexpr int kIndChannelCount = 3;
constexpr std::size_t kIndChannelRecordLength = 17;
constexpr std::size_t kIndConfigBlockLength = 60;
// A request starts with 03 00 E0 (write) or 03 00 F0 (read); the read answer has three bytes
// of its own ahead of the block.
constexpr std::size_t kIndHeaderLength = 3;
constexpr std::size_t kIndWriteFrameLength = kIndHeaderLength + kIndConfigBlockLength + 2;
constexpr std::size_t kIndReadFrameLength = kIndHeaderLength + 2;
constexpr std::uint16_t kIndWriteAnswerLength = 6;
constexpr std::uint16_t kIndReadAnswerLength = kIndHeaderLength + kIndConfigBlockLength + 2;

// The item numbers of the scheme: three-wire and four-wire.
constexpr int kIndThreeWire = 0;
constexpr int kIndFourWire = 1;

// One channel as the block holds it: the quantity shown and the two setpoints as fractions
// (percent × 0.01).
struct IndChannelConfig {
    std::uint8_t code = 0;
    float upper = 0;
    float lower = 0;
};

struct IndConfig {
    std::array<IndChannelConfig, kIndChannelCount> channels{};
    std::uint8_t scheme = kIndFourWire;
};

using IndWriteFrame = std::array<std::uint8_t, kIndWriteFrameLength>;
using IndReadFrame = std::array<std::uint8_t, kIndReadFrameLength>;

// 03 00 E0, the block (each channel's record with the fixed 1.0 and -1.0, then 1.0, 1.0 and the
// scheme), the CRC.
IndWriteFrame BuildIndWriteFrame(const IndConfig &config);
// 03 00 F0 and the CRC: always 03 00 F0 81 84.
IndReadFrame BuildIndReadFrame();
// The 60 bytes of a block; the fixed numbers are not looked at.
IndConfig DecodeIndConfigBlock(const std::uint8_t *block);

// The block's singles are least significant byte first, the reverse of the instrument's registers.
void PutIndSingle(std::uint8_t *at, float value);
float GetIndSingle(const std::uint8_t *at);

// Quantities of which a three-wire network gives the indicator no information: the phase
// voltages (Ua, Ub, Uc, the mean and the zero-sequence voltage) and the phase active and
// reactive powers. Their channel shows no setpoints there.
bool IsNoInfoCode(int code);
// Quantities the indicator does not accept with the three-wire scheme: Ua, Ub, Uc and the phase
// powers and power factors (codes 9..20). The code is the low byte of a list's item number, so
// a list without selection (0xFF) is accepted.
bool IsSchemeCheckCode(std::uint8_t code);
