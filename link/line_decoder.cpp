/*
 * Turns one LineEvent into a monitor row in two stages. shapeOf classifies the event into a Shape
 * from its kind, its tag and its leading bytes, and textOf builds the Russian text from that
 * shape. requestShape and answerShape check a minimum length for each function, so the text
 * builders read only fields that exist. A frame too short for its function becomes TooShort, which
 * is an error row. LineEventIsError uses the same classification without building text, so its
 * verdict matches the row's. Counts in the text use the carried length, which can be greater than
 * the kept bytes.
 */
#include "line_decoder.h"

#include "channel_frame.h"
#include "encoding.h"
#include "frames.h"
#include "modbus_errors.h"

#include <algorithm>

namespace tavro {
namespace {

using Kind = LineEvent::Kind;

// What a row is, worked out from the kind, the tag and the first bytes only; the texts are built
// from it when the row is shown.
enum class Shape {
    Read03,
    Write06,
    Write16,
    Read20,
    OtherRequest,
    Read03Answer,
    Write06Answer,
    Write16Answer,
    Read20Answer,
    OtherAnswer,
    Exception,
    IndicatorWrite,
    IndicatorRead,
    IndicatorWriteAnswer,
    IndicatorReadAnswer,
    Channel,
    ChannelBad,
    CrcError,
    TimedOut,
    PortFailed,
    TooShort
};

// The indicator's frames: 03 00 E0 or 03 00 F0, its 60-byte configuration after the write's
// header and after the read answer's three bytes, the connection scheme last.
constexpr int kIndicatorHeader = 3;
// 65 is the 3-byte header, 60 configuration bytes and the 2-byte CRC. The read request is the
// header plus the CRC, which gives 5.
constexpr int kIndicatorFrame = 65;
constexpr int kIndicatorReadFrame = 5;
// Within the 60-byte block the channels' quantity codes lie 17 bytes apart, at offsets 0, 17 and
// 34, and the scheme is the block's last byte, at 59.
constexpr int kIndicatorChannelRecord = 17;
constexpr int kIndicatorSchemeOffset = 59;

constexpr int kRequestFrame = 8;  // functions 3 and 6, and the answers to 6 and 16
constexpr int kWrite16Head = 7;   // slave, function, register, count, byte count
constexpr int kRead20Frame = 11;  // the instrument's own form
constexpr int kShortestFrame = 4; // slave, function and the CRC
constexpr int kWordsShown = 16;   // a longer list write ends its words with "…"

bool isIndicator(RequestTag tag)
{
    return tag == RequestTag::IndicatorWrite || tag == RequestTag::IndicatorRead;
}

Shape requestShape(const LineEvent &event)
{
    const qsizetype n = event.bytes.size();
    // The tag is checked before the function byte because the indicator's frames start 03 00, so
    // byte 1 would not name its function.
    if (event.tag == RequestTag::IndicatorWrite)
        return n >= kIndicatorFrame ? Shape::IndicatorWrite : Shape::TooShort;
    if (event.tag == RequestTag::IndicatorRead)
        return n >= kIndicatorReadFrame ? Shape::IndicatorRead : Shape::TooShort;
    if (n < kShortestFrame)
        return Shape::TooShort;
    switch (std::uint8_t(event.bytes[1])) {
    case kFuncRead03:
        return n >= kRequestFrame ? Shape::Read03 : Shape::TooShort;
    case kFuncWrite06:
        return n >= kRequestFrame ? Shape::Write06 : Shape::TooShort;
    case kFuncWrite16:
        // 9 bytes is the head plus the CRC, which is a function-16 write carrying no words.
        return n >= kWrite16Head + 2 ? Shape::Write16 : Shape::TooShort;
    case kFuncRead20:
        return n >= kRead20Frame ? Shape::Read20 : Shape::TooShort;
    default:
        return Shape::OtherRequest;
    }
}

Shape answerShape(const LineEvent &event)
{
    const qsizetype n = event.bytes.size();
    if (n < kShortestFrame)
        return Shape::TooShort;
    // The link's own test: a function byte above 0x80 is an exception, whoever answered.
    if (std::uint8_t(event.bytes[1]) > 0x80)
        return n >= kExceptionAnswerLength ? Shape::Exception : Shape::TooShort;
    // An indicator write answer needs only the 4-byte minimum, since no field of it is read.
    if (event.tag == RequestTag::IndicatorWrite)
        return Shape::IndicatorWriteAnswer;
    if (event.tag == RequestTag::IndicatorRead)
        return n >= kIndicatorFrame ? Shape::IndicatorReadAnswer : Shape::TooShort;
    switch (std::uint8_t(event.bytes[1])) {
    case kFuncRead03:
        // 5 bytes is slave, function, byte count and CRC.
        return n >= 5 ? Shape::Read03Answer : Shape::TooShort;
    case kFuncWrite06:
        return n >= kRequestFrame ? Shape::Write06Answer : Shape::TooShort;
    case kFuncWrite16:
        return n >= kRequestFrame ? Shape::Write16Answer : Shape::TooShort;
    case kFuncRead20:
        // At least 6 bytes, so the byte count at 2 and the byte at 3 can be read.
        return n >= 6 ? Shape::Read20Answer : Shape::TooShort;
    default:
        return Shape::OtherAnswer;
    }
}

Shape shapeOf(const LineEvent &event)
{
    // Sent frames are read as requests, and answers and strays as answers. The other kinds get a
    // fixed shape whatever their bytes, except a channel frame, which must be whole.
    switch (event.kind) {
    case Kind::Sent:
        return requestShape(event);
    case Kind::Answer:
    case Kind::Stray:
        return answerShape(event);
    case Kind::CrcError:
        return Shape::CrcError;
    case Kind::TimedOut:
        return Shape::TimedOut;
    case Kind::PortFailed:
        return Shape::PortFailed;
    case Kind::ChannelFrame:
        return event.bytes.size() >= kChannelFrameLength ? Shape::Channel : Shape::TooShort;
    case Kind::ChannelBad:
        return Shape::ChannelBad;
    }
    // Reached only for a kind value outside the enumeration.
    return Shape::TooShort;
}

bool isErrorShape(Shape shape)
{
    // These six shapes are the only errors. A stray answer is marked as an error separately by the
    // callers.
    switch (shape) {
    case Shape::Exception:
    case Shape::ChannelBad:
    case Shape::CrcError:
    case Shape::TimedOut:
    case Shape::PortFailed:
    case Shape::TooShort:
        return true;
    default:
        return false;
    }
}

QString plural(qsizetype n, const char *one, const char *few, const char *many)
{
    // Russian plural choice: 1 and 21 take "one", 2 to 4 and 22 take "few", and 11 to 14, 5 and 25
    // take "many".
    const qsizetype last = n % 10, lastTwo = n % 100;
    const char *word = many;
    if (last == 1 && lastTwo != 11)
        word = one;
    else if (last >= 2 && last <= 4 && (lastTwo < 12 || lastTwo > 14))
        word = few;
    return QString::number(n) + QLatin1Char(' ') + QString::fromUtf8(word);
}

QString registersText(int n)
{
    return plural(n, "регистр", "регистра", "регистров");
}

// A frame's bytes, read past its end as 0 (the shapes have made sure the fields read are there).
struct Bytes {
    const QByteArray &data;
    // Any byte past the end reads as 0 instead of indexing out of range.
    std::uint8_t at(qsizetype i) const { return i < data.size() ? std::uint8_t(data[i]) : 0; }
    // Big-endian word: the bytes 0x01 0x2C give 300.
    int word(qsizetype i) const { return at(i) << 8 | at(i + 1); }
};

QString hex4(int word)
{
    // Four upper-case hex digits, zero-padded: 300 becomes "012C".
    return QStringLiteral("%1").arg(word, 4, 16, QLatin1Char('0')).toUpper();
}

QString registerText(int reg)
{
    return QStringLiteral("регистр %1 (0x%2)").arg(reg).arg(hex4(reg));
}

QString wordValueText(int value)
{
    return QStringLiteral("%1 (0x%2)").arg(value).arg(hex4(value));
}

QString head(const char *what, const Bytes &b)
{
    // Masking with 0x7F shows an exception's function 0x83 as function 3. Byte 0 is the slave.
    return QStringLiteral("%1, ф. %2, прибор %3: ").arg(QString::fromUtf8(what)).arg(b.at(1) & 0x7F).arg(b.at(0));
}

// The words of a function-16 write as they lie in the frame; a single's reading beside exactly two.
QString write16Text(const Bytes &b)
{
    QString text = head("запись", b) + registerText(b.word(2)) + QStringLiteral(", ") + registersText(b.word(4));
    // The data length comes from the frame's size, not from its byte-count field. For example, a
    // 13-byte frame gives 13 - 7 - 2 = 4 data bytes, which is 2 words.
    const qsizetype dataBytes = b.data.size() - kWrite16Head - 2;
    const qsizetype words = dataBytes / 2;
    if (words == 0)
        return text;
    text += QLatin1Char(':');
    for (qsizetype i = 0; i < std::min<qsizetype>(words, kWordsShown); ++i)
        text += QLatin1Char(' ') + hex4(b.word(kWrite16Head + 2 * i));
    if (words > kWordsShown)
        text += QStringLiteral(" …");
    // Only exactly four data bytes are also read through RegToFloat. When RegToFloat sets noData,
    // "нет данных" is shown instead of a number.
    if (dataBytes == 4) {
        bool noData = false;
        const float value = RegToFloat(
            RegisterData(reinterpret_cast<const std::uint8_t *>(b.data.constData()) + kWrite16Head, 4), 0, noData);
        text += noData ? QStringLiteral(" (нет данных)") : QStringLiteral(" (число %1)").arg(double(value), 0, 'g', 7);
    }
    return text;
}

QString schemeText(std::uint8_t scheme)
{
    switch (scheme) {
    case 0:
        return QStringLiteral("трехпроводная");
    case 1:
        return QStringLiteral("четырехпроводная");
    default:
        // Scheme codes other than 0 and 1 are shown as plain numbers.
        return QString::number(scheme);
    }
}

// The quantity codes of the three channels and the scheme of a configuration block at offset.
QString indicatorConfigText(const Bytes &b, qsizetype offset)
{
    return QStringLiteral("каналы %1, %2, %3, схема %4")
        .arg(b.at(offset))
        .arg(b.at(offset + kIndicatorChannelRecord))
        .arg(b.at(offset + 2 * kIndicatorChannelRecord))
        .arg(schemeText(b.at(offset + kIndicatorSchemeOffset)));
}

QString exceptionText(const Bytes &b)
{
    // The exception code is in byte 2. When ModbusErrorText gives nothing, the row shows only the
    // code.
    const int code = b.at(2);
    QString text = head("исключение", b) + QStringLiteral("код %1").arg(code);
    const QString meaning = ModbusErrorText(code);
    if (!meaning.isEmpty())
        text += QStringLiteral(", ") + meaning;
    return text;
}

QString channelText(const QByteArray &frame)
{
    // DecodeChannelFrame takes a bare pointer, which is why the Channel shape requires at least
    // kChannelFrameLength bytes.
    const ChannelInfo info = DecodeChannelFrame(reinterpret_cast<const std::uint8_t *>(frame.constData()));
    return QStringLiteral("информационный канал: прибор %1, версия %2, %3")
        .arg(info.logicalNumber)
        .arg(info.version)
        .arg(ChanStatusText(info.status).trimmed());
}

// length: the bytes the event carried, which may be more than it kept.
QString textOf(Shape shape, const LineEvent &event, qsizetype length)
{
    const Bytes b{event.bytes};
    // n is the carried length and is used only for byte counts, while the fields are read from the
    // kept bytes.
    const qsizetype n = length;
    switch (shape) {
    case Shape::Read03:
        return head("чтение", b) + registerText(b.word(2)) + QStringLiteral(", ") + registersText(b.word(4));
    case Shape::Write06:
        return head("запись", b) + registerText(b.word(2)) + QStringLiteral(" = ") + wordValueText(b.word(4));
    case Shape::Write16:
        return write16Text(b);
    case Shape::Read20:
        return head("чтение файла", b) +
               QStringLiteral("файл %1, запись %2, длина %3").arg(b.word(3)).arg(b.word(5)).arg(b.word(7));
    case Shape::OtherRequest:
        // chopped(2) drops the trailing ": " that head adds, because no fields follow.
        return head("запрос", b).chopped(2);
    case Shape::Read03Answer:
        return head("ответ", b) + plural(b.at(2), "байт", "байта", "байт") + QStringLiteral(" данных");
    case Shape::Write06Answer:
        return head("ответ", b) + registerText(b.word(2)) + QStringLiteral(" = ") + wordValueText(b.word(4));
    case Shape::Write16Answer:
        return head("ответ", b) + registerText(b.word(2)) + QStringLiteral(", ") + registersText(b.word(4));
    case Shape::Read20Answer:
        // The byte count comes from byte 2, and the record figure from the high four bits of byte
        // 3.
        return head("ответ", b) + plural(b.at(2), "байт", "байта", "байт") +
               QStringLiteral(" данных, записей %1").arg(b.at(3) >> 4);
    case Shape::OtherAnswer:
        return head("ответ", b).chopped(2);
    case Shape::Exception:
        return exceptionText(b);
    case Shape::IndicatorWrite:
        return QStringLiteral("запись конфигурации, ") + indicatorConfigText(b, kIndicatorHeader);
    case Shape::IndicatorRead:
        return QStringLiteral("чтение конфигурации");
    case Shape::IndicatorWriteAnswer:
        return QStringLiteral("ответ на запись");
    case Shape::IndicatorReadAnswer:
        return QStringLiteral("конфигурация, ") + indicatorConfigText(b, kIndicatorHeader);
    case Shape::Channel:
        return channelText(event.bytes);
    case Shape::ChannelBad:
        return QStringLiteral("информационный канал: нет целого кадра (%1)").arg(ByteCountText(n));
    case Shape::CrcError:
        return QStringLiteral("ошибка CRC: ") + ByteCountText(n);
    case Shape::TimedOut:
        // With zero bytes carried, nothing arrived at all. Otherwise the count tells how much of a
        // frame came.
        return (n == 0 ? QStringLiteral("нет ответа")
                       : QStringLiteral("нет ответа: неполный кадр, ") + ByteCountText(n));
    case Shape::PortFailed:
        return QStringLiteral("порт недоступен: кадр не отправлен");
    case Shape::TooShort:
        return QStringLiteral("кадр слишком короткий: ") + ByteCountText(n);
    }
    return {};
}

// The line as shown: the indicator's rows say so first, every line starts with a capital.
QString sentence(const LineEvent &event, QString text)
{
    // Rows for the information channel never get the indicator prefix, even when the event carries
    // an indicator tag. An indicator row keeps its text unchanged after the prefix.
    if (isIndicator(event.tag) && event.kind != Kind::ChannelFrame && event.kind != Kind::ChannelBad)
        return QStringLiteral("Индикатор: ") + text;
    // Capitalizes the first character, skipping empty text.
    if (!text.isEmpty())
        text[0] = text[0].toUpper();
    return text;
}

} // namespace

QString ByteCountText(qsizetype n)
{
    return plural(n, "байт", "байта", "байт");
}

bool LineEventIsError(const LineEvent &event)
{
    // Uses the same Stray test and shape test as DecodeLineEvent, so this verdict always equals
    // row.error.
    return event.kind == Kind::Stray || isErrorShape(shapeOf(event));
}

LineRow DecodeLineEvent(const LineEvent &event, qsizetype wholeLength)
{
    const Shape shape = shapeOf(event);
    LineRow row;
    // A port failure is shown as outgoing, because it carries the frame that failed to go out.
    const bool out = event.kind == Kind::Sent || event.kind == Kind::PortFailed;
    row.direction = out ? QStringLiteral("→") : QStringLiteral("←");
    row.bytes = QString::fromLatin1(event.bytes.toHex(' ').toUpper());
    // The total is appended only when wholeLength exceeds the kept bytes. The default of -1 never
    // does.
    if (wholeLength > event.bytes.size())
        row.bytes += QStringLiteral(" … (всего %1)").arg(ByteCountText(wholeLength));
    // With wholeLength at -1, the max falls back to the kept size, so the counts stay correct.
    QString text = textOf(shape, event, std::max(wholeLength, event.bytes.size()));
    if (event.kind == Kind::Stray)
        text = QStringLiteral("чужой ответ, не принят: ") + text;
    row.text = sentence(event, text);
    row.error = event.kind == Kind::Stray || isErrorShape(shape);
    return row;
}

} // namespace tavro
