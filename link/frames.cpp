/*
 * Serializes each request form into a frame in a caller buffer of kFrameBufferSize bytes. header
 * writes the slave's low byte and the function code, and put16 appends big-endian words, returning
 * the next free offset so that calls chain. Each builder ends with AppendCRC16 and returns the
 * whole length. BuildRequest dispatches on Form to the builders, and copies a device frame as it
 * stands. FunctionOf names the function code that the answer is expected to carry.
 */
#include "frames.h"

#include "crc16.h"

#include <algorithm>
#include <cstring>

namespace tavro {
namespace {

// High byte first: writing 0x1234 at offset 2 sets tx[2]=0x12 and tx[3]=0x34, then returns 4.
std::size_t put16(std::uint8_t *tx, std::size_t at, std::uint16_t v)
{
    tx[at] = static_cast<std::uint8_t>(v >> 8);
    tx[at + 1] = static_cast<std::uint8_t>(v & 0xFF);
    return at + 2;
}

std::size_t header(std::uint8_t *tx, std::uint16_t slave, std::uint8_t function)
{
    // Only the low byte of slave is kept: slave 0x0105 goes out as 0x05.
    tx[0] = static_cast<std::uint8_t>(slave & 0xFF);
    tx[1] = function;
    return 2;
}

} // namespace

std::size_t BuildRead03(std::uint8_t *tx, const TInquiry &inq, std::uint16_t slave)
{
    // Slave, function, register and count make six bytes before the CRC.
    std::size_t n = header(tx, slave, kFuncRead03);
    n = put16(tx, n, inq.Reg);
    n = put16(tx, n, inq.Count);
    return AppendCRC16(tx, n);
}

std::size_t BuildWrite06(std::uint8_t *tx, const TInquiry &inq, std::uint16_t slave)
{
    std::size_t n = header(tx, slave, kFuncWrite06);
    n = put16(tx, n, inq.Reg);
    n = put16(tx, n, inq.Value);
    return AppendCRC16(tx, n);
}

std::size_t BuildWrite16(std::uint8_t *tx, const TInquiry &inq, std::uint16_t slave)
{
    std::size_t n = header(tx, slave, kFuncWrite16);
    n = put16(tx, n, inq.Reg);
    n = put16(tx, n, inq.Count);
    // Only the low byte of 2 x Count goes out: Count 200 gives 400 & 0xFF = 144.
    tx[n++] = static_cast<std::uint8_t>((2 * inq.Count) & 0xFF);
    // Keep room for the CRC whatever Count says; a list without values sends zeros.
    const std::size_t words = std::min<std::size_t>(inq.Count, (kFrameBufferSize - n - 2) / 2);
    // After the 7-byte head, (4096 - 7 - 2) / 2 = 2043 words at most are written, so the CRC
    // always fits.
    for (std::size_t i = 0; i < words; ++i)
        n = put16(tx, n, i < inq.Values.size() ? inq.Values[i] : 0);
    return AppendCRC16(tx, n);
}

std::size_t BuildWrite16Float(std::uint8_t *tx, const TInquiry &inq, std::uint16_t slave)
{
    std::size_t n = header(tx, slave, kFuncWrite16);
    n = put16(tx, n, inq.Reg);
    n = put16(tx, n, inq.Count);
    tx[n++] = static_cast<std::uint8_t>((2 * inq.Count) & 0xFF);
    std::uint32_t bits;
    // memcpy takes the float's bit pattern without aliasing the float, and put16 then sends the
    // high half first.
    std::memcpy(&bits, &inq.FValue, sizeof bits);
    n = put16(tx, n, static_cast<std::uint16_t>(bits >> 16));
    n = put16(tx, n, static_cast<std::uint16_t>(bits & 0xFFFF));
    return AppendCRC16(tx, n);
}

std::size_t BuildRead20(std::uint8_t *tx, const TInquiry &inq, std::uint16_t slave)
{
    std::size_t n = header(tx, slave, kFuncRead20);
    tx[n++] = 0x0C;
    n = put16(tx, n, inq.FileNum);
    n = put16(tx, n, inq.RecNum);
    // The length field is 8 x RecCount, truncated to 16 bits: 3 records give 24.
    n = put16(tx, n, static_cast<std::uint16_t>(8 * inq.RecCount));
    return AppendCRC16(tx, n);
}

std::size_t BuildRequest(std::uint8_t *tx, const TInquiry &inq)
{
    switch (inq.Form) {
    case RequestForm::Read03:
        return BuildRead03(tx, inq, inq.Addr);
    case RequestForm::Write06:
        return BuildWrite06(tx, inq, inq.Addr);
    case RequestForm::Write16:
        return BuildWrite16(tx, inq, inq.Addr);
    case RequestForm::Write16Float:
        return BuildWrite16Float(tx, inq, inq.Addr);
    case RequestForm::Read20:
        return BuildRead20(tx, inq, inq.Addr);
    case RequestForm::DeviceFrame:
        break;
    }
    // A device frame carries its own CRC, so nothing is appended. A longer frame is cut to the
    // buffer size, and only that many bytes are reported.
    const std::size_t n = std::min<std::size_t>(std::size_t(inq.Frame.size()), kFrameBufferSize);
    std::copy_n(reinterpret_cast<const std::uint8_t *>(inq.Frame.constData()), n, tx);
    return n;
}

std::uint8_t FunctionOf(const TInquiry &inq)
{
    switch (inq.Form) {
    case RequestForm::Read03:
        return kFuncRead03;
    case RequestForm::Write06:
        return kFuncWrite06;
    case RequestForm::Write16:
    case RequestForm::Write16Float:
        return kFuncWrite16;
    case RequestForm::Read20:
        return kFuncRead20;
    case RequestForm::DeviceFrame:
        break;
    }
    // A device frame has no known function code, so 0 is returned.
    return 0;
}

} // namespace tavro
