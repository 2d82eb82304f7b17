#pragma once
// Information-channel frames as the instrument sends them, for tests.
#include "channel_frame.h"
#include "frame_util.h"
#include "link.h"

#include <array>
#include <cstring>

namespace tavro::test {

inline std::uint32_t singleBits(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    return bits;
}

// A 4-byte value in the channel's order: low half first, each half high byte first.
inline QByteArray channelBytes(std::uint32_t raw)
{
    return bytes({int(raw >> 8) & 0xFF, int(raw) & 0xFF, int(raw >> 24) & 0xFF, int(raw >> 16) & 0xFF});
}

struct ChannelFrameContent {
    int status = 0;
    float uLimit = 100.0f;
    float iLimit = 5.0f;
    int logicalNumber = 1;
    int version = 238;
    std::array<std::uint32_t, kChannelValueCount> raw{}; // all zero: x = 0 for every value
};

// The 142-byte frame, CRC included.
inline QByteArray channelFrameOf(const ChannelFrameContent &content)
{
    QByteArray f = bytes({0x55, 0xAA, 0x01, 0x80, 0x8E, content.status});
    f += channelBytes(singleBits(content.uLimit)) + channelBytes(singleBits(content.iLimit));
    f += bytes({content.logicalNumber, content.version});
    for (std::uint32_t r : content.raw)
        f += channelBytes(r);
    return withCrc(f);
}

} // namespace tavro::test
