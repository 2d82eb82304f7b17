// The monitor's reading of each thing that crosses the line: direction, bytes and what the frame is,
// and which rows are errors.
#include "channel_util.h"
#include "frame_util.h"
#include "line_decoder.h"

#include <QtTest>

using namespace tavro;
using namespace tavro::test;
using Kind = LineEvent::Kind;

// Both types serve as data columns in decodes_data, which QTest only accepts for types known to
// the meta-type system.
Q_DECLARE_METATYPE(tavro::LineEvent::Kind)
Q_DECLARE_METATYPE(tavro::RequestTag)

namespace {

// fromHex skips characters that are not hex digits, so the spaces that group bytes in the frames
// below change nothing: "01 03" and "0103" give the same two bytes.
QByteArray hex(const char *text)
{
    return QByteArray::fromHex(text);
}

// The indicator's configuration: the three channels' quantity codes, their setpoints and the scheme.
QByteArray indicatorBlock(int code0, int code1, int code2, int scheme)
{
    // Each of the three channels adds its code byte and the same 16 fixed bytes, 17 in all; with
    // the 8 bytes and the scheme byte after them the block is 3 × 17 + 8 + 1 = 60 bytes.
    QByteArray block;
    for (int code : {code0, code1, code2})
        block += bytes({code}) + hex("0000803f000080bf6666a63f00000000");
    // Only the three codes and the scheme vary between calls: indicatorBlock(0, 3, 9, 1) reads
    // back as channels 0, 3, 9 with the four-wire scheme, and a scheme of 0 as the three-wire one.
    return block + hex("0000803f0000803f") + bytes({scheme});
}

// The wall time is the same for every row, so the expected text and error flag can depend only on
// the kind, tag and bytes.
LineEvent makeEvent(Kind kind, RequestTag tag, const QByteArray &bytes)
{
    LineEvent e;
    e.kind = kind;
    e.tag = tag;
    e.wallMs = 1'700'000'000'000;
    e.bytes = bytes;
    return e;
}

} // namespace

class TestLineDecoder : public QObject {
    Q_OBJECT
private slots:
    // Each row gives the event's kind, tag and bytes, then the row the decoder should make of
    // them: its arrow, its text and whether it is marked as an error.
    void decodes_data()
    {
        QTest::addColumn<Kind>("kind");
        QTest::addColumn<RequestTag>("tag");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("direction");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("error");

        // Sent frames and a frame the port failed to send point out; answers, stray answers,
        // time-outs, CRC errors and channel events all point in.
        const QString out = QStringLiteral("→"), in = QStringLiteral("←");
        // The two channel rows differ only in status: zero reads as normal and 3 as an error code,
        // yet neither row is flagged as an error.
        ChannelFrameContent channel;
        channel.logicalNumber = 7;
        ChannelFrameContent failing = channel;
        failing.status = 3;

        // Instrument 1, function 3, start register 0x0000 and count 0x003E = 62, then the two CRC
        // bytes.
        QTest::newRow("read") << Kind::Sent << RequestTag::Measure << hex("01 03 00 00 00 3e c4 1a") << out
                              << "Чтение, ф. 3, прибор 1: регистр 0 (0x0000), 62 регистра" << false;
        // The text counts only the 124 data bytes given to readAnswer, not the header or the CRC.
        QTest::newRow("read answer") << Kind::Answer << RequestTag::Measure << readAnswer(1, QByteArray(124, '\0'))
                                     << in << "Ответ, ф. 3, прибор 1: 124 байта данных" << false;
        // Byte 0xF7 reads as instrument 247 and register bytes 02 10 as 528; a count of one takes
        // the singular word.
        QTest::newRow("read of one register")
            << Kind::Sent << RequestTag::SchemeRead << withCrc(hex("f703021000 01")) << out
            << "Чтение, ф. 3, прибор 247: регистр 528 (0x0210), 1 регистр" << false;
        // For function 6 the last word is the value written, shown in decimal and in hex.
        QTest::newRow("write 6") << Kind::Sent << RequestTag::WordWrite << withCrc(hex("0106020400 11")) << out
                                 << "Запись, ф. 6, прибор 1: регистр 516 (0x0204) = 17 (0x0011)" << false;
        // The echo is read the same way as the request; 0xFFFF gives 65535, so the value is taken
        // unsigned.
        QTest::newRow("write 6 echo") << Kind::Answer << RequestTag::WordWrite << withCrc(hex("01060204 ffff")) << in
                                      << "Ответ, ф. 6, прибор 1: регистр 516 (0x0204) = 65535 (0xFFFF)" << false;
        // Start register 0x0200, count 3, byte count 6, then each data word in upper-case hex.
        QTest::newRow("write 16 list") << Kind::Sent << RequestTag::ListWrite
                                       << withCrc(hex("0110020000 0306 0001 0002 abcd")) << out
                                       << "Запись, ф. 16, прибор 1: регистр 512 (0x0200), 3 регистра: 0001 0002 ABCD"
                                       << false;
        // Two words are also read as one float, so 4348 0000 is shown as the number 200.
        QTest::newRow("write 16 float") << Kind::Sent << RequestTag::CalibValue
                                        << withCrc(hex("0110070000 0204 4348 0000")) << out
                                        << "Запись, ф. 16, прибор 1: регистр 1792 (0x0700), 2 регистра: 4348 0000 "
                                           "(число 200)"
                                        << false;
        // The ratio writes say 8 registers and carry one single.
        QTest::newRow("write 16 float, count 8")
            << Kind::Sent << RequestTag::SaveRatio1 << withCrc(hex("0110080000 0810 3fc0 0000")) << out
            << "Запись, ф. 16, прибор 1: регистр 2048 (0x0800), 8 регистров: 3FC0 0000 (число 1.5)" << false;
        // A count of zero with no data leaves the word list out of the text.
        QTest::newRow("write 16, no words")
            << Kind::Sent << RequestTag::ListWrite << withCrc(hex("0110020000 0000")) << out
            << "Запись, ф. 16, прибор 1: регистр 512 (0x0200), 0 регистров" << false;
        // An answer to function 16 carries only the start register and the count.
        QTest::newRow("write 16 answer") << Kind::Answer << RequestTag::CalibValue << withCrc(hex("0110070000 02"))
                                         << in << "Ответ, ф. 16, прибор 1: регистр 1792 (0x0700), 2 регистра" << false;
        // Function 20 reads as a file read: file 0x000A = 10, record 5 and length 8.
        QTest::newRow("profile read") << Kind::Sent << RequestTag::Profile30min << withCrc(hex("01140c 000a 0005 0008"))
                                      << out << "Чтение файла, ф. 20, прибор 1: файл 10, запись 5, длина 8" << false;
        // The byte count 0x14 = 20 matches the data that follows: the two bytes 10 00 and 18 bytes
        // of 0x01.
        QTest::newRow("profile answer") << Kind::Answer << RequestTag::Profile30min
                                        << withCrc(hex("011414 1000") + QByteArray(18, '\x01')) << in
                                        << "Ответ, ф. 20, прибор 1: 20 байт данных, записей 1" << false;
        // The function byte has its high bit set: 0x83 gives function 3, then code 2 and its text;
        // exception rows are errors.
        QTest::newRow("exception") << Kind::Answer << RequestTag::Measure << withCrc(hex("018302")) << in
                                   << "Исключение, ф. 3, прибор 1: код 2, Адрес данных указанный в запросе недоступен"
                                   << true;
        // 0x90 gives function 16, and code 0x44 = 68 has a text of its own.
        QTest::newRow("exception, the instrument's own code")
            << Kind::Answer << RequestTag::ListWrite << withCrc(hex("019044")) << in
            << "Исключение, ф. 16, прибор 1: код 68, недопустимый сетевой адрес" << true;
        // Code 12 has no text, so the row ends at the number.
        QTest::newRow("exception without a text") << Kind::Answer << RequestTag::Measure << withCrc(hex("01830c")) << in
                                                  << "Исключение, ф. 3, прибор 1: код 12" << true;
        // A stray row keeps the ordinary answer text, lower-cased, after a fixed prefix, and each
        // stray row here is an error.
        QTest::newRow("stray answer of another instrument")
            << Kind::Stray << RequestTag::Measure << readAnswer(7, QByteArray(4, '\0')) << in
            << "Чужой ответ, не принят: ответ, ф. 3, прибор 7: 4 байта данных" << true;
        QTest::newRow("stray write echo")
            << Kind::Stray << RequestTag::WordWrite << withCrc(hex("01060205 0003")) << in
            << "Чужой ответ, не принят: ответ, ф. 6, прибор 1: регистр 517 (0x0205) = 3 (0x0003)" << true;
        // The bytes hold an exception for function 6 (0x86) while the tag is Measure; the text
        // follows the bytes, not the tag.
        QTest::newRow("stray exception")
            << Kind::Stray << RequestTag::Measure << withCrc(hex("018602")) << in
            << "Чужой ответ, не принят: исключение, ф. 6, прибор 1: код 2, Адрес данных указанный в запросе недоступен"
            << true;
        // A function without a reading of its own, here 5, gets only the generic request text.
        QTest::newRow("another function") << Kind::Sent << RequestTag::Measure << withCrc(hex("01050010ff00")) << out
                                          << "Запрос, ф. 5, прибор 1" << false;
        // A CRC error reports only its length, 7 bytes here.
        QTest::newRow("CRC error") << Kind::CrcError << RequestTag::Measure << hex("01 03 02 00 00 ff ff") << in
                                   << "Ошибка CRC: 7 байт" << true;
        // A time-out with no bytes says only that no answer came; with bytes, it adds that the
        // frame was incomplete and how long it was.
        QTest::newRow("time-out") << Kind::TimedOut << RequestTag::Measure << QByteArray() << in << "Нет ответа"
                                  << true;
        QTest::newRow("time-out with a partial answer") << Kind::TimedOut << RequestTag::Measure << hex("0103") << in
                                                        << "Нет ответа: неполный кадр, 2 байта" << true;
        QTest::newRow("time-out with one byte")
            << Kind::TimedOut << RequestTag::Measure << hex("01") << in << "Нет ответа: неполный кадр, 1 байт" << true;
        // The frame was meant to be sent, so the row points out, and it is an error.
        QTest::newRow("port failed") << Kind::PortFailed << RequestTag::Measure << hex("01 03 00 00 00 3e c4 1a") << out
                                     << "Порт недоступен: кадр не отправлен" << true;
        // The indicator rows have texts of their own, with the channel codes and the scheme read
        // from the block.
        QTest::newRow("indicator write") << Kind::Sent << RequestTag::IndicatorWrite
                                         << withCrc(hex("0300e0") + indicatorBlock(0, 3, 9, 1)) << out
                                         << "Индикатор: запись конфигурации, каналы 0, 3, 9, схема четырехпроводная"
                                         << false;
        // A read request for the indicator is named with no further detail.
        QTest::newRow("indicator read") << Kind::Sent << RequestTag::IndicatorRead << hex("0300f08184") << out
                                        << "Индикатор: чтение конфигурации" << false;
        QTest::newRow("indicator write answer")
            << Kind::Answer << RequestTag::IndicatorWrite << withCrc(hex("0300e03c")) << in
            << "Индикатор: ответ на запись" << false;
        QTest::newRow("indicator read answer")
            << Kind::Answer << RequestTag::IndicatorRead << withCrc(hex("0300f0") + indicatorBlock(1, 4, 200, 0)) << in
            << "Индикатор: конфигурация, каналы 1, 4, 200, схема трехпроводная" << false;
        // Five bytes plus the CRC make 7, far short of a configuration block, so the row is an
        // error.
        QTest::newRow("indicator read answer cut short")
            << Kind::Answer << RequestTag::IndicatorRead << withCrc(hex("0300f00102")) << in
            << "Индикатор: кадр слишком короткий: 7 байт" << true;
        // The IndicatorRead tag turns even an empty time-out into the indicator's text.
        QTest::newRow("indicator time-out")
            << Kind::TimedOut << RequestTag::IndicatorRead << QByteArray() << in << "Индикатор: нет ответа" << true;
        // The channel's events carry whatever tag was sent last: it says nothing about them.
        QTest::newRow("channel frame") << Kind::ChannelFrame << RequestTag::IndicatorWrite << channelFrameOf(channel)
                                       << in << "Информационный канал: прибор 7, версия 238, норма" << false;
        QTest::newRow("channel frame, instrument failing")
            << Kind::ChannelFrame << RequestTag::Measure << channelFrameOf(failing) << in
            << "Информационный канал: прибор 7, версия 238, ошибка: 3" << false;
        // A window of kChannelWindow bytes with no whole frame in it reports its length, 426.
        QTest::newRow("channel window without a frame")
            << Kind::ChannelBad << RequestTag::IndicatorRead << QByteArray(kChannelWindow, '\x11') << in
            << "Информационный канал: нет целого кадра (426 байт)" << true;
        // One byte plus the CRC is 3 bytes, too short to be read as anything.
        QTest::newRow("garbage answer") << Kind::Answer << RequestTag::Measure << withCrc(hex("01")) << in
                                        << "Кадр слишком короткий: 3 байта" << true;
        // A read answer of 4 bytes, with no room for its byte count, is too short as well.
        QTest::newRow("read answer without its byte count")
            << Kind::Answer << RequestTag::Measure << hex("0103f1d0") << in << "Кадр слишком короткий: 4 байта" << true;
        // Requests are checked for length too: three bytes of a read and five of a function 6
        // write are both short.
        QTest::newRow("request cut short")
            << Kind::Sent << RequestTag::Measure << hex("010300") << out << "Кадр слишком короткий: 3 байта" << true;
        QTest::newRow("write 6 cut short") << Kind::Sent << RequestTag::WordWrite << hex("0106020400") << out
                                           << "Кадр слишком короткий: 5 байт" << true;
        // Unlike an empty time-out, an empty answer is a short-frame error of length zero.
        QTest::newRow("nothing") << Kind::Answer << RequestTag::Measure << QByteArray() << in
                                 << "Кадр слишком короткий: 0 байт" << true;
    }
    // Each row is checked three ways: the decoded fields, that LineEventIsError agrees with the
    // row's flag, and that the hex in the bytes column reads back to exactly the bytes given, so
    // these short frames are shown whole.
    void decodes()
    {
        QFETCH(Kind, kind);
        QFETCH(RequestTag, tag);
        QFETCH(QByteArray, bytes);
        const LineEvent e = makeEvent(kind, tag, bytes);
        const LineRow row = DecodeLineEvent(e);
        QTEST(row.direction, "direction");
        QTEST(row.text, "text");
        QTEST(row.error, "error");
        QCOMPARE(LineEventIsError(e), row.error);
        QCOMPARE(QByteArray::fromHex(row.bytes.toLatin1()), bytes);
    }

    // A wholeLength of -1 means the bytes are the whole event; a larger number means they are only
    // its start, and the text then adds an ellipsis and the full count.
    void bytesInHex_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<qsizetype>("wholeLength");
        QTest::addColumn<QString>("shown");
        QTest::newRow("a request") << hex("01 03 00 00 00 3e c4 1a") << qsizetype(-1) << "01 03 00 00 00 3E C4 1A";
        QTest::newRow("nothing") << QByteArray() << qsizetype(-1) << "";
        // A whole length equal to the number of bytes kept adds nothing.
        QTest::newRow("all kept") << hex("0103") << qsizetype(2) << "01 03";
        QTest::newRow("the first bytes of a long window")
            << hex("11 22 33") << qsizetype(4096) << "11 22 33 … (всего 4096 байт)";
        // The full count takes the same word forms as ByteCountText: 42 gives "байта".
        QTest::newRow("the first bytes of 42") << hex("11") << qsizetype(42) << "11 … (всего 42 байта)";
    }
    void bytesInHex()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(qsizetype, wholeLength);
        QTEST(DecodeLineEvent(makeEvent(Kind::CrcError, RequestTag::Measure, bytes), wholeLength).bytes, "shown");
    }

    // Counts ending in 2, 3 or 4 take "байта" unless the last two digits are 12 to 14; the others
    // take "байт", so 22 and 124 read "байта" while 12, 112 and 21 read "байт".
    void byteCounts_data()
    {
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("text");
        const QList<std::pair<int, const char *>> rows{
            {0, "0 байт"},     {1, "1 байт"},     {2, "2 байта"},     {4, "4 байта"},    {5, "5 байт"},
            {11, "11 байт"},   {12, "12 байт"},   {14, "14 байт"},    {21, "21 байт"},   {22, "22 байта"},
            {111, "111 байт"}, {112, "112 байт"}, {124, "124 байта"}, {426, "426 байт"}, {1001, "1001 байт"}};
        // Each row is named by its expected text, which no other row in the list repeats.
        for (const auto &[count, text] : rows)
            QTest::newRow(text) << count << QString::fromUtf8(text);
    }
    void byteCounts()
    {
        QFETCH(int, count);
        QTEST(ByteCountText(count), "text");
    }
};

// The decoder needs no widgets, so the test runs without a GUI application.
QTEST_GUILESS_MAIN(TestLineDecoder)
#include "tst_line_decoder.moc"
