#include "answer_check.h"

#include "frames.h"

namespace tavro {
namespace {

std::uint16_t word(const std::uint8_t *bytes, std::size_t at)
{
    return std::uint16_t(bytes[at] << 8 | bytes[at + 1]);
}

} // namespace

std::size_t AnswerFrameLength(const TInquiry &request, const std::uint8_t *bytes, std::size_t have)
{
    if (request.Form == RequestForm::DeviceFrame)
        return request.AnswLen;
    if (have < 2)
        return 0;
    const std::uint8_t function = bytes[1];
    if (function & 0x80)
        return kExceptionAnswerLength;
    switch (function) {
    case 0x01:
    case 0x02:
    case 0x03:
    case 0x04:
    case 0x14:
    case 0x17:
        // Slave, function, byte count, the data, the CRC.
        return have < 3 ? 0 : std::size_t(5 + bytes[2]);
    case 0x05:
    case 0x06:
    case 0x0F:
    case 0x10:
        return kWriteAnswerLength;
    default:
        // A function nobody asked for: as long as the request's own answer would be.
        return request.AnswLen;
    }
}

AnswerFault CheckAnswer(const TInquiry &request, const std::uint8_t *frame, std::size_t length)
{
    if (request.Form == RequestForm::DeviceFrame)
        return AnswerFault::None; // another device's frame: its CRC is all there is to check
    if (length < kExceptionAnswerLength)
        return AnswerFault::ByteCount;
    if (frame[0] != std::uint8_t(request.Addr & 0xFF))
        return AnswerFault::OtherSlave;
    const std::uint8_t function = FunctionOf(request);
    if (frame[1] == (function | 0x80))
        return length == kExceptionAnswerLength ? AnswerFault::None : AnswerFault::ByteCount;
    if (frame[1] != function)
        return AnswerFault::OtherFunction;
    switch (request.Form) {
    case RequestForm::Read03:
        return frame[2] == std::uint8_t(2 * request.Count) && length == ReadAnswerLength(request.Count)
                   ? AnswerFault::None
                   : AnswerFault::ByteCount;
    case RequestForm::Read20:
        // A profile answers with fewer records than asked when it has no more; never with more.
        return length >= 7 && length <= request.AnswLen ? AnswerFault::None : AnswerFault::ByteCount;
    case RequestForm::Write06:
        // The register is checked, not the value: an instrument may echo a value it adjusted.
        return length == kWriteAnswerLength && word(frame, 2) == request.Reg ? AnswerFault::None : AnswerFault::Echo;
    case RequestForm::Write16:
    case RequestForm::Write16Float:
        return length == kWriteAnswerLength && word(frame, 2) == request.Reg && word(frame, 4) == request.Count
                   ? AnswerFault::None
                   : AnswerFault::Echo;
    case RequestForm::DeviceFrame:
        break;
    }
    return AnswerFault::None;
}

bool IsExceptionAnswer(const TInquiry &request, const std::uint8_t *frame, std::size_t length)
{
    return request.Form != RequestForm::DeviceFrame && length == kExceptionAnswerLength && (frame[1] & 0x80);
}

QString AnswerFaultText(AnswerFault fault)
{
    switch (fault) {
    case AnswerFault::None:
        return {};
    case AnswerFault::OtherSlave:
        return QStringLiteral("чужой ответ: другой логический номер");
    case AnswerFault::OtherFunction:
        return QStringLiteral("чужой ответ: другая функция");
    case AnswerFault::ByteCount:
        return QStringLiteral("чужой ответ: другое число байт");
    case AnswerFault::Echo:
        return QStringLiteral("чужой ответ: другой регистр записи");
    }
    return {};
}

} // namespace tavro
