#pragma once
// The information channel's frame: what the instrument sends unasked when its second port is in
// the information mode, and the texts the channel page shows for it.
#include <QString>

#include <array>
#include <cstdint>

namespace tavro {

constexpr int kChannelValueCount = 31;

// One frame whose CRC checked: the status, the two limits, the numbers and the 31 raw values,
// with the limits derived from them. Limits are singles, as the instrument computes them.
struct ChannelInfo {
    std::uint8_t status = 0;
    float ULimit = 0;
    float ILimit = 0;
    std::uint8_t logicalNumber = 0;
    std::uint8_t version = 0;
    std::array<std::uint32_t, kChannelValueCount> raw{};

    bool NoPhaseU = false; // value 0 carries no information: the network has no phase voltages
    float PPhaseLimit = 0;
    float PTotalLimit = 0;
    float ULineLimit = 0;
};

// The raw values' markers; any other pattern is a single.
constexpr std::uint32_t kChannelNoData = 0xFFFFFFFFu;
constexpr std::uint32_t kChannelAboveRange = 0xEFFFFFFFu;
constexpr std::uint32_t kChannelBelowRange = 0xDFFFFFFFu;

// A 4-byte value of the frame: the low 16 bits come first, each half high byte first.
std::uint32_t ChannelWord(const std::uint8_t *bytes);

// The frame from its header on (142 bytes, CRC already checked).
ChannelInfo DecodeChannelFrame(const std::uint8_t *frame);

// Field k's text: the scaled value in "#,##0.000", the dashes for no information, the range
// texts for the markers. A value that cannot be shown (a limit that is not a number) gives the
// dashes rather than a number that looks valid.
QString ChanValueToText(const ChannelInfo &info, int k);
// The text of an out-of-range marker of quantity k in "0.000", without grouping.
QString ChanLimitText(const ChannelInfo &info, int k, bool above);
// "  норма" for status 0, "ошибка: " and the status as a signed byte otherwise.
QString ChanStatusText(std::uint8_t status);
// A limit in "0.00"; the dashes when it is not a number.
QString ChanLimitValueText(float limit);

// The text of a quantity without information.
QString ChanNoDataText();

} // namespace tavro
