/*
 * Answers the indicator's two frames on the simulated line and keeps its 60-byte configuration.
 * claim decides from the first three bytes, the command's frame length and the CRC whether bytes
 * on the line are one of its frames. answer then either copies a write's block into block_ and
 * calls the written callback, or returns the block for a read, closing each answer with a CRC.
 * SaveState and RestoreState carry the block across restarts as one hex line.
 */
#include "indicator_responder.h"

#include "crc16.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <sstream>

namespace tavro::sim {
namespace {

constexpr std::uint8_t kFirst = 0x03;
constexpr std::uint8_t kSecond = 0x00;
constexpr const char *kStateKey = "indicator";

// A Modbus CRC run over a frame together with its own two CRC bytes (low byte first) comes out 0,
// so zero means the frame is intact.
bool crcGood(const std::uint8_t *bytes, std::size_t length)
{
    return CalcCRC16(bytes, length) == 0;
}

// The CRC goes low byte first, the order crcGood expects when the other side checks it.
Bytes withCrc(Bytes bytes)
{
    const std::uint16_t crc = CalcCRC16(bytes.data(), bytes.size());
    bytes.push_back(std::uint8_t(crc & 0xFF));
    bytes.push_back(std::uint8_t(crc >> 8));
    return bytes;
}

// The indicator's singles go least significant byte first.
void putSingle(IndicatorResponder::Block &block, std::size_t offset, float value)
{
    // bit_cast gives the float's IEEE bits, and block byte offset+i gets bits 8i..8i+7; for
    // example, 1.0f (0x3F800000) is stored as 00 00 80 3F.
    const auto bits = std::bit_cast<std::uint32_t>(value);
    for (std::size_t i = 0; i < 4; ++i)
        block[offset + i] = std::uint8_t(bits >> (8 * i));
}

int hexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

} // namespace

bool IndicatorFrameStart(const std::uint8_t *bytes, std::size_t length)
{
    return length >= 3 && bytes[0] == kFirst && bytes[1] == kSecond &&
           (bytes[2] == IndicatorResponder::kWriteCommand || bytes[2] == IndicatorResponder::kReadCommand);
}

IndicatorResponder::Block IndicatorResponder::FactoryBlock()
{
    Block block{};
    struct Channel {
        std::uint8_t code;
        float upper;
        float lower;
    };
    // Each channel takes a 17-byte record with its quantity code first, then singles at +1, +5, +9
    // and +13 (1.0, -1.0, upper, lower). The three records end at 51, and the two singles after
    // them fill bytes 51..58.
    constexpr Channel channels[] = {{0, 1.3f, 0.0f}, {3, 1.2f, 0.0f}, {9, 1.2f, -1.2f}};
    for (std::size_t c = 0; c < 3; ++c) {
        const std::size_t record = 17 * c;
        block[record] = channels[c].code;
        putSingle(block, record + 1, 1.0f);
        putSingle(block, record + 5, -1.0f);
        putSingle(block, record + 9, channels[c].upper);
        putSingle(block, record + 13, channels[c].lower);
    }
    putSingle(block, 51, 1.0f);
    putSingle(block, 55, 1.0f);
    block[59] = 1; // four-wire
    return block;
}

std::string IndicatorResponder::SaveState() const
{
    std::string line = kStateKey;
    line += ' ';
    char hex[3];
    for (const std::uint8_t byte : block_) {
        // Two lowercase digits per byte plus the terminator fit in hex[3], so the whole block
        // becomes 120 digits.
        std::snprintf(hex, sizeof hex, "%02x", byte);
        line += hex;
    }
    return line + '\n';
}

std::size_t IndicatorResponder::RestoreState(const std::string &text)
{
    std::istringstream lines(text);
    std::string line;
    std::size_t taken = 0;
    while (std::getline(lines, line)) {
        std::istringstream fields(line);
        std::string key, hex, rest;
        // A line is taken only with exactly two fields, the right key and exactly 120 digits.
        // Anything else is skipped and leaves block_ untouched.
        if (!(fields >> key >> hex) || key != kStateKey || (fields >> rest) || hex.size() != 2 * kBlockLength)
            continue;
        Block block{};
        bool good = true;
        // The block is decoded into a copy, so a bad digit part way through leaves block_ as it
        // was. A later good line overwrites an earlier one.
        for (std::size_t i = 0; i < kBlockLength && good; ++i) {
            const int high = hexDigit(hex[2 * i]);
            const int low = hexDigit(hex[2 * i + 1]);
            good = high >= 0 && low >= 0;
            block[i] = std::uint8_t(high << 4 | low);
        }
        if (!good)
            continue;
        block_ = block;
        ++taken;
    }
    return taken;
}

FrameClaim IndicatorResponder::claim(const std::uint8_t *bytes, std::size_t length, bool silent) const
{
    // As far as the bytes go, they must be the start of one of the two frames.
    const std::uint8_t start[] = {kFirst, kSecond};
    // Only the bytes already present are compared, so a single 03 still counts as a possible
    // start.
    for (std::size_t i = 0; i < length && i < 2; ++i)
        if (bytes[i] != start[i])
            return FrameClaim::notMine();
    // With silent set, a frame still short is given up as not this device's; without it, the claim
    // asks for more bytes.
    if (length < 3)
        return silent ? FrameClaim::notMine() : FrameClaim::needMore();
    std::size_t frameLength;
    if (bytes[2] == kWriteCommand)
        frameLength = kWriteLength;
    else if (bytes[2] == kReadCommand)
        frameLength = kReadLength;
    else
        return FrameClaim::notMine();
    if (length < frameLength)
        return silent ? FrameClaim::notMine() : FrameClaim::needMore();
    // Only a frame whose CRC checks out is claimed, so a read is taken only as the exact five
    // bytes 03 00 F0 81 84.
    return crcGood(bytes, frameLength) ? FrameClaim::mine(frameLength) : FrameClaim::notMine();
}

Answer IndicatorResponder::answer(const Bytes &frame, const Moment &)
{
    // The payload is bytes 3..62; the two CRC bytes after it are not copied into the block.
    if (frame.size() == kWriteLength && frame[2] == kWriteCommand) {
        std::copy(frame.begin() + 3, frame.begin() + 3 + std::ptrdiff_t(kBlockLength), block_.begin());
        if (written_)
            written_();
        // The answer is four bytes plus the CRC, six in all, and its fourth byte is 60 (0x3C).
        return Answer{withCrc(Bytes{kFirst, kSecond, kWriteCommand, std::uint8_t(kBlockLength)}), 0};
    }
    if (frame.size() == kReadLength && frame[2] == kReadCommand) {
        Bytes out{kFirst, kSecond, kReadCommand};
        out.insert(out.end(), block_.begin(), block_.end());
        return Answer{withCrc(std::move(out)), 0};
    }
    // Any other frame gets an empty Answer.
    return {};
}

} // namespace tavro::sim
