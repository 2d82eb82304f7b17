/*
 * Turns power-profile answers and instrument dates into values, texts and time stamps.
 * ReceivedRecords bounds how many records an answer yields, RecordAt cuts each 18-byte record into
 * four floats and a status word, and the StatusText functions render that word. IntervalStamp and
 * LocalStampTexts give each record a PC-local interval start, and RecordAfterClearing compares it
 * with the clearing time. ReadInstrumentDate and LocalSeconds turn six register words into seconds
 * since the epoch, refusing dates that do not exist.
 */
#include "profiles.h"

#include <QDate>
#include <QDateTime>
#include <QTime>

#include <algorithm>

namespace tavro {
namespace {

// Compared with the low byte only, as IsSwitchedOff masks the status word with 0xFF first.
constexpr std::uint16_t kSwitchedOff = 0xFF;
constexpr std::uint16_t kSummerBit = 1u << 8;
constexpr std::uint16_t kMarkClearBit = 1u << 9; // clear: the record is marked with "*"
// Added to the clearing time by RecordAfterClearing when the record's time is outside
// daylight-saving time.
constexpr qint64 kWinterShiftSec = 3600;
// The years a calendar date of the PC's platform can have.
constexpr int kFirstYear = 1;
// LocalSeconds checks the instrument's year against this range before building a QDateTime from
// it.
constexpr int kLastYear = 9999;

// Rounds towards minus infinity rather than towards zero: a = -7, b = 2 gives q = -3, the
// remainder is -1 and the signs differ, so q becomes -4.
qint64 floorDiv(qint64 a, qint64 b)
{
    qint64 q = a / b;
    if ((a % b != 0) && ((a < 0) != (b < 0)))
        --q;
    return q;
}

// Only one-digit numbers get a zero: 5 gives "05", while 12 and 2012 stay as they are.
QString pad(std::uint16_t v)
{
    QString text = QString::number(v);
    if (text.size() == 1)
        text.prepend(QLatin1Char('0'));
    return text;
}

// Bit 9 set leaves the text alone; bit 9 clear puts "*" in front of it.
QString marked(std::uint16_t status, const QString &text)
{
    return (status & kMarkClearBit) ? text : QStringLiteral("*") + text;
}

QDateTime localTime(qint64 secs)
{
    return QDateTime::fromSecsSinceEpoch(secs, Qt::LocalTime);
}

} // namespace

int ClaimedRecords(const Response &answer)
{
    // The high nibble of byte 3: a byte of 0xA3 claims 10 records.
    return answer.byte(3) >> 4;
}

int ReceivedRecords(const Response &answer, int asked)
{
    // Header plus the two CRC bytes. An answer of 187 bytes (10 x 18 + 7) holds 10 records; with
    // 12 claimed and 10 asked for, 10 are taken. An answer shorter than 7 bytes holds none.
    const std::size_t overhead = kProfileHeaderBytes + 2;
    const int held = answer.size >= overhead ? int((answer.size - overhead) / kProfileRecordBytes) : 0;
    return std::max(0, std::min({ClaimedRecords(answer), asked, held}));
}

ProfileRecord RecordAt(const Response &answer, int i)
{
    const std::size_t at = kProfileHeaderBytes + std::size_t(i) * kProfileRecordBytes;
    // A last record cut short by the answer's end is handed over with only the bytes that remain,
    // and one past the end with none.
    const std::size_t have = answer.size > at ? std::min<std::size_t>(answer.size - at, kProfileRecordBytes) : 0;
    const RegisterData record(have ? answer.bytes + at : nullptr, have);
    ProfileRecord r;
    // The four values come from float positions 0 to 3 and the status from word 8, the last two of
    // the record's 18 bytes.
    for (std::size_t k = 0; k < r.values.size(); ++k) {
        bool noData = false;
        r.values[k] = RegToFloat(record, k, noData);
        r.noData[k] = noData;
    }
    r.status = RegToWord(record, 8);
    return r;
}

bool IsSwitchedOff(std::uint16_t status)
{
    return (status & 0xFF) == kSwitchedOff;
}

QString StatusText3min(std::uint16_t status)
{
    if (IsSwitchedOff(status))
        return QStringLiteral("отключен");
    const QString season =
        (status & kSummerBit) ? QStringLiteral("id:%1 сезон:лето") : QStringLiteral("id:%1 сезон:зима");
    // The identifier is the low byte in two decimal digits: status 0x0107 gives "*id:07
    // сезон:лето".
    return marked(status, season.arg(status & 0xFF, 2, 10, QLatin1Char('0')));
}

QString StatusText30min(std::uint16_t status)
{
    if (IsSwitchedOff(status))
        return QStringLiteral("отключен");
    // The text starts with a space, and there is no identifier in it.
    return marked(status, (status & kSummerBit) ? QStringLiteral(" сезон:лето") : QStringLiteral(" сезон:зима"));
}

qint64 IntervalStamp(qint64 nowMs, int intervalSec, int index)
{
    const qint64 now = floorDiv(nowMs, 1000);
    // Equal to floor(now / interval) x interval - index x interval. With now = 1000 and an
    // interval of 180: floorDiv gives 5, the interval start is 900, and index 2 gives 900 - 360 =
    // 540.
    return now - (now - floorDiv(now, intervalSec) * intervalSec) - qint64(index) * intervalSec;
}

StampTexts LocalStampTexts(qint64 secs)
{
    // The PC's time zone rules decide the date and time shown, so two stamps an hour apart may
    // show the same clock time across a change back to winter time.
    const QDateTime local = localTime(secs);
    const QDate d = local.date();
    const QTime t = local.time();
    StampTexts texts;
    texts.dayMonth = QString::asprintf("%02d.%02d", d.day(), d.month());
    texts.date = QString::asprintf("%02d.%02d.%04d", d.day(), d.month(), d.year());
    texts.time = QString::asprintf("%02d:%02d:%02d", t.hour(), t.minute(), t.second());
    return texts;
}

bool IsDaylightTime(qint64 secs)
{
    return localTime(secs).isDaylightTime();
}

bool RecordAfterClearing(qint64 t, qint64 clearTimeStamp)
{
    // With the clearing at C, a winter record at C + 1800 is not after it, and one at C + 3600 is.
    return IsDaylightTime(t) ? t >= clearTimeStamp : t >= clearTimeStamp + kWinterShiftSec;
}

InstrumentDate ReadInstrumentDate(const RegisterData &data)
{
    InstrumentDate date;
    // Twelve bytes hold the six words. The words are read whatever the size, and complete tells
    // LocalSeconds whether to trust them.
    date.complete = data.size() >= 2 * 6;
    date.second = RegToWord(data, 0);
    date.minute = RegToWord(data, 1);
    date.hour = RegToWord(data, 2);
    date.day = RegToWord(data, 3);
    date.month = RegToWord(data, 4);
    date.year = RegToWord(data, 5);
    return date;
}

QString InstrumentDateText(const InstrumentDate &date)
{
    // The year is padded the same way, so a year of 2012 stays four digits.
    return pad(date.day) + QLatin1Char('.') + pad(date.month) + QLatin1Char('.') + pad(date.year) +
           QStringLiteral("  ") + pad(date.hour) + QLatin1Char(':') + pad(date.minute) + QLatin1Char(':') +
           pad(date.second);
}

std::optional<qint64> LocalSeconds(const InstrumentDate &date)
{
    if (!date.complete)
        return std::nullopt;
    // Out-of-range days, months, hours and so on leave these invalid, and then the date is refused
    // below.
    const QDate day(date.year, date.month, date.day);
    const QTime time(date.hour, date.minute, date.second);
    if (date.year < kFirstYear || date.year > kLastYear || !day.isValid() || !time.isValid())
        return std::nullopt;
    // In local time, a time skipped by the change to summer time gives an invalid QDateTime, which
    // the branch below handles.
    const QDateTime local(day, time, Qt::LocalTime);
    if (local.isValid())
        return local.toSecsSinceEpoch();
    // An hour skipped when the PC's clock goes over to summer time: the instrument's clock may
    // not skip it. Such a time is taken with the offset in force before the change.
    const QDateTime dayBefore(day.addDays(-1), time, Qt::LocalTime);
    if (!dayBefore.isValid())
        return std::nullopt;
    // Reads the time as UTC and subtracts the offset that held the day before: with a winter
    // offset of +3600, 02:30 becomes 01:30 UTC.
    return QDateTime(day, time, Qt::UTC).toSecsSinceEpoch() - dayBefore.offsetFromUtc();
}

QString DateConversionText(const QString &text)
{
    // The instrument's date text, in single quotes, in front of the message.
    return QStringLiteral("'%1' — недопустимые дата и время").arg(text);
}

} // namespace tavro
