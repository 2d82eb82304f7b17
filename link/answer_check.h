#pragma once
// Whether bytes on the line are the answer to the outstanding request, judged in one place as the
// reference Modbus library judges them: first how long the frame is by its own header, then, once
// it is whole and its CRC is good, whether it belongs to the request.
#include "inquiry.h"

#include <QString>

#include <cstddef>
#include <cstdint>

namespace tavro {

// The whole length of the frame that starts with these bytes, by its own header: 5 for an
// exception, 5 + byte count for the reads, 8 for the writes' echo. 0 while the header is not in.
// Another device's frame has the request's length.
std::size_t AnswerFrameLength(const TInquiry &request, const std::uint8_t *bytes, std::size_t have);

enum class AnswerFault {
    None,          // the answer (or the exception answer) to this request
    OtherSlave,    // another logical number
    OtherFunction, // another function, nor its exception form
    ByteCount,     // a read whose byte count is not what the request asked for
    Echo,          // a write whose echoed register or count is not the request's
};

// A whole frame with a good CRC against the request it is taken as the answer to.
AnswerFault CheckAnswer(const TInquiry &request, const std::uint8_t *frame, std::size_t length);

// True for an exception answer to the request (checked with CheckAnswer first).
bool IsExceptionAnswer(const TInquiry &request, const std::uint8_t *frame, std::size_t length);

QString AnswerFaultText(AnswerFault fault);

} // namespace tavro
