#pragma once
// The power profiles and the clearing date as the energy page reads them: the two profile files,
// their records and status words, the time stamps the PC gives the records, and the instrument's
// dates with their check.
#include "encoding.h"
#include "link.h"
#include "registers.h"

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

namespace tavro {

// One profile file read with function 20.
struct ProfileFile {
    std::uint16_t fileNum;
    std::uint16_t recCount;  // records asked for in one request
    std::uint16_t answerLen; // recCount x 18 + 7
    RequestTag tag;
    int intervalSec; // the time one record covers
};

constexpr int kProfileRecordBytes = 18;
constexpr int kProfileHeaderBytes = 5; // slave, function, byte count, record count, one unused

constexpr std::uint16_t ProfileAnswerLength(std::uint16_t records)
{
    return std::uint16_t(records * kProfileRecordBytes + kProfileHeaderBytes + 2);
}

constexpr ProfileFile kProfile3min{reg::kProfile3minFile, 10, ProfileAnswerLength(10), RequestTag::Profile3min, 180};
constexpr ProfileFile kProfile30min{reg::kProfile30minFile, 1, ProfileAnswerLength(1), RequestTag::Profile30min, 1800};

// A profile record: A+, A-, R+, R- and the status word.
struct ProfileRecord {
    std::array<float, 4> values{};
    std::array<bool, 4> noData{}; // the value's four bytes were all 0xFF
    std::uint16_t status = 0;
};

// The number of records the answer says it holds: the high four bits of byte 3, 0 to 15.
int ClaimedRecords(const Response &answer);
// The records of the answer that can be shown: as many as it claims, no more than were asked for
// and no more than its bytes hold (the CRC is never read as a record).
int ReceivedRecords(const Response &answer, int asked);
// Record i of the answer; the caller has checked that the answer holds it.
ProfileRecord RecordAt(const Response &answer, int i);

// Status word texts: low byte 0xFF "отключен"; otherwise the season by bit 8 (the 3-minute table
// with the identifier from the low byte), "*" in front when bit 9 is clear.
bool IsSwitchedOff(std::uint16_t status);
QString StatusText3min(std::uint16_t status);
QString StatusText30min(std::uint16_t status);

// The start of the interval of record `index` of a profile, counted back from the interval that
// holds nowMs: now - (now mod interval) - index x interval, in seconds since the epoch.
qint64 IntervalStamp(qint64 nowMs, int intervalSec, int index);

// A time stamp in the PC's local time: "dd.mm" for the table, "dd.mm.yyyy" for the progress
// label and "hh:mm:ss" for both.
struct StampTexts {
    QString dayMonth;
    QString date;
    QString time;
};
StampTexts LocalStampTexts(qint64 secs);
// Daylight-saving time is in effect at secs by the PC's local time rules.
bool IsDaylightTime(qint64 secs);

// A record stamped t lies after the clearing: in summer from the clearing on, in winter from one
// hour after it.
bool RecordAfterClearing(qint64 t, qint64 clearTimeStamp);

// A date and time as the instrument keeps it: seconds, minutes, hours, day, month, year.
struct InstrumentDate {
    std::uint16_t second = 0, minute = 0, hour = 0, day = 0, month = 0, year = 0;
    bool complete = true; // the answer held all six words
};
InstrumentDate ReadInstrumentDate(const RegisterData &data);
// Each number in decimal, one digit with a leading "0": "05.03.2012  09:07:00".
QString InstrumentDateText(const InstrumentDate &date);
// The date as a local date and time in seconds since the epoch; none when it is no date (a year
// outside 1 to 9999 included) or the answer did not hold it whole.
std::optional<qint64> LocalSeconds(const InstrumentDate &date);
// What the user is told when the instrument's date is no date.
QString DateConversionText(const QString &text);

} // namespace tavro
