#pragma once
#include "tags.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace tavro {

// The instrument answers within this time unless a request says otherwise.
constexpr int kAnswerTimeoutMs = 3000;
// The instrument answers slowly after writes it stores (calibration, ratios, output modes).
constexpr int kLongAnswerTimeoutMs = 5000;
// Clearing the energy and the profiles takes the instrument longest.
constexpr int kClearAnswerTimeoutMs = 10000;

// How a request goes on the wire.
enum class RequestForm : std::uint8_t {
    Read03,       // function 3, Count registers from Reg
    Write06,      // function 6, Value into Reg
    Write16,      // function 16, the Count words of Values from Reg
    Write16Float, // function 16, FValue as one single from Reg (Count as given, four value bytes)
    Read20,       // the instrument's function 20: RecCount records of file FileNum from RecNum
    DeviceFrame,  // Frame as it stands: another device on the line (the external indicator)
};

// One request: whom it addresses, what it asks, how long its answer is and how long to wait for it.
// A value: the link copies it when it is sent, so the caller may change or reuse it at once. Made
// by the functions below, which derive the answer length in one place.
struct TInquiry {
    RequestForm Form = RequestForm::Read03;
    std::uint16_t Addr = 0; // logical number; only the low byte goes on the wire
    std::uint16_t Reg = 0;
    std::uint16_t Count = 0; // 16-bit registers
    std::uint16_t FileNum = 0;
    std::uint16_t RecStart = 0;
    std::uint16_t RecIndex = 0;
    std::uint16_t RecNum = 0;
    std::uint16_t RecCount = 0;
    std::uint16_t AnswLen = 0;            // the whole answer in bytes, CRC included
    std::uint16_t Value = 0;              // function 6 value
    float FValue = 0.0f;                  // function 16 single-float value
    std::vector<std::uint16_t> Values;    // function 16 list, Count entries
    QByteArray Frame;                     // DeviceFrame: the whole frame, CRC included
    RequestTag Tag = RequestTag::Measure; // dispatch key of the answer
    int TimeoutMs = kAnswerTimeoutMs;
    bool Counted = true; // counts in the statistics of the first page (the instrument's exchanges)

    bool operator==(const TInquiry &) const = default;
};

constexpr std::uint16_t kWriteAnswerLength = 8;
constexpr std::uint16_t kExceptionAnswerLength = 5;
constexpr std::uint16_t kFileRecordBytes = 18;

// The length of a whole answer to a function-3 read of count registers, to a function-20 read of
// records, and to the writes.
constexpr std::uint16_t ReadAnswerLength(std::uint16_t count)
{
    return std::uint16_t(5 + 2 * count);
}
constexpr std::uint16_t FileAnswerLength(std::uint16_t records)
{
    return std::uint16_t(7 + kFileRecordBytes * records);
}

inline TInquiry ReadRequest(std::uint16_t slave, std::uint16_t reg, std::uint16_t count, RequestTag tag)
{
    TInquiry r;
    r.Form = RequestForm::Read03;
    r.Addr = slave;
    r.Reg = reg;
    r.Count = count;
    r.AnswLen = ReadAnswerLength(count);
    r.Tag = tag;
    return r;
}

inline TInquiry WordWrite(std::uint16_t slave, std::uint16_t reg, std::uint16_t value, RequestTag tag)
{
    TInquiry r;
    r.Form = RequestForm::Write06;
    r.Addr = slave;
    r.Reg = reg;
    r.Count = 2;
    r.Value = value;
    r.AnswLen = kWriteAnswerLength;
    r.Tag = tag;
    return r;
}

inline TInquiry ListWrite(std::uint16_t slave, std::uint16_t reg, std::vector<std::uint16_t> values, RequestTag tag)
{
    TInquiry r;
    r.Form = RequestForm::Write16;
    r.Addr = slave;
    r.Reg = reg;
    r.Count = std::uint16_t(values.size());
    r.Values = std::move(values);
    r.AnswLen = kWriteAnswerLength;
    r.Tag = tag;
    return r;
}

// count is what the frame declares: 2 for one single, 8 for the transformer values' own form.
inline TInquiry FloatWrite(std::uint16_t slave, std::uint16_t reg, float value, RequestTag tag, std::uint16_t count = 2)
{
    TInquiry r;
    r.Form = RequestForm::Write16Float;
    r.Addr = slave;
    r.Reg = reg;
    r.Count = count;
    r.FValue = value;
    r.AnswLen = kWriteAnswerLength;
    r.Tag = tag;
    return r;
}

inline TInquiry FileRead(std::uint16_t slave, std::uint16_t file, std::uint16_t record, std::uint16_t records,
                         RequestTag tag)
{
    TInquiry r;
    r.Form = RequestForm::Read20;
    r.Addr = slave;
    r.FileNum = file;
    r.RecNum = record;
    r.RecCount = records;
    r.AnswLen = FileAnswerLength(records);
    r.Tag = tag;
    return r;
}

// A frame of another device on the line, answered in answerLength bytes; not counted in the
// instrument's statistics.
inline TInquiry DeviceFrame(const QByteArray &frame, std::uint16_t answerLength, RequestTag tag)
{
    TInquiry r;
    r.Form = RequestForm::DeviceFrame;
    r.Frame = frame;
    r.AnswLen = answerLength;
    r.Tag = tag;
    r.Counted = false;
    return r;
}

// Copies with another time-out or tag, for chaining at the call site.
inline TInquiry WithTimeout(TInquiry r, int timeoutMs)
{
    r.TimeoutMs = timeoutMs;
    return r;
}

} // namespace tavro
