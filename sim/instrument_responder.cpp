#include "instrument_responder.h"

#include "crc16.h"
#include "indicator_responder.h"

#include <algorithm>
#include <vector>

namespace tavro::sim {
namespace {

bool knownFunction(std::uint8_t function)
{
    return function == 0x03 || function == 0x06 || function == 0x10 || function == 0x14;
}

bool crcGood(const std::uint8_t *bytes, std::size_t length)
{
    return CalcCRC16(bytes, length) == 0;
}

} // namespace

InstrumentResponder::InstrumentResponder(const InstrumentConfig &config)
    : instrument_(config), followedSpeed_(instrument_.port1Speed())
{
}

std::size_t InstrumentResponder::restoreState(const std::string &text)
{
    const std::size_t taken = instrument_.RestoreState(text);
    followedSpeed_ = instrument_.port1Speed();
    return taken;
}

FrameClaim InstrumentResponder::claim(const std::uint8_t *bytes, std::size_t length, bool silent) const
{
    if (IndicatorFrameStart(bytes, length))
        return FrameClaim::notMine();
    if (silent) {
        // A frame of an unknown function code ends at the gap; anything else unfinished by now
        // is no frame.
        const std::uint8_t function = length >= 2 ? bytes[1] : 0x03;
        if (!knownFunction(function) && length >= 4 && crcGood(bytes, length))
            return FrameClaim::mine(length);
        return FrameClaim::notMine();
    }
    if (length < 2)
        return FrameClaim::needMore();
    std::vector<std::size_t> lengths;
    switch (bytes[1]) {
    case 0x03:
    case 0x06:
        lengths = {8};
        break;
    case 0x10:
        if (length < 7)
            return FrameClaim::needMore();
        // The list form, and the single-float form that has four value bytes whatever its byte count.
        lengths = {9u + bytes[6], 13};
        break;
    case 0x14:
        lengths = {11};
        break;
    default:
        // Most requests of other functions are 8 bytes long; any other length ends at the next gap.
        if (length >= 8 && crcGood(bytes, 8))
            return FrameClaim::mine(8);
        if (length > kMaxFrame)
            return FrameClaim::notMine();
        return FrameClaim::needMore();
    }
    std::sort(lengths.begin(), lengths.end());
    for (const auto candidate : lengths)
        if (length >= candidate && crcGood(bytes, candidate))
            return FrameClaim::mine(candidate);
    if (length >= lengths.back())
        return FrameClaim::notMine();
    return FrameClaim::needMore();
}

Answer InstrumentResponder::answer(const Bytes &frame, const Moment &moment)
{
    Answer answer = instrument_.handle(frame.data(), frame.size(), moment);
    const bool write = frame.size() > 1 && (frame[1] == 0x06 || frame[1] == 0x10);
    const bool taken = write && !answer.bytes.empty() && answer.exception == 0;
    const double counted = instrument_.metering().countedTo();
    if (taken || counted - countersTold_ >= kKeepCountersEvery) {
        countersTold_ = counted;
        if (written_)
            written_();
    }
    return answer;
}

std::optional<std::uint32_t> InstrumentResponder::speedChange()
{
    // Only a write of the speed word moves the line; the line's first speed may be one the word
    // cannot hold.
    const std::uint32_t speed = instrument_.port1Speed();
    if (speed == followedSpeed_)
        return std::nullopt;
    followedSpeed_ = speed;
    return speed;
}

} // namespace tavro::sim
