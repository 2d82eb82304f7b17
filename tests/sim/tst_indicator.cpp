// The external indicator beside the instrument on the simulated line: which bytes each of them
// takes, the indicator's answers byte for byte, the configuration it keeps as written, and its
// place in the state file. No tty and no clock: the line rig drives it.
#include "frame_util.h"
#include "indicator_responder.h"
#include "instrument_responder.h"
#include "line_rig.h"

#include <QtTest>

#include <algorithm>

using namespace tavro;
using namespace tavro::sim;
using test::kMs;

namespace {

// The configuration the program writes with its start-up choices: Ua 130/0, Ia 120/0,
// Pa 120/-120, four-wire; each single least significant byte first.
const QByteArray kStartBlock = QByteArray::fromHex("00 0000803f 000080bf 6666a63f 00000000"
                                                   "03 0000803f 000080bf 9a99993f 00000000"
                                                   "09 0000803f 000080bf 9a99993f 9a9999bf"
                                                   "0000803f 0000803f 01");
// The indicator's read request; claims() shows the indicator takes all five bytes, and changing
// its last byte (badRead) leaves a frame that neither device claims.
const QByteArray kRead = QByteArray::fromHex("0300f08184");

// Copies a Bytes container into a QByteArray so that an answer can be compared with hex literals
// through QCOMPARE.
QByteArray toBytes(const Bytes &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// The configuration the indicator holds right now, used to check what a write stored or a restore
// loaded.
QByteArray blockBytes(const IndicatorResponder &indicator)
{
    return QByteArray(reinterpret_cast<const char *>(indicator.block().data()), qsizetype(indicator.block().size()));
}

// Puts 03 00 E0 in front of the block and a CRC behind it, so a 60-byte block gives 3 + 60 + 2 =
// 65 bytes, the "mine 65" that claims() expects.
QByteArray writeFrame(const QByteArray &block)
{
    return test::withCrc(QByteArray::fromHex("0300e0") + block);
}

// A block with every byte set by a rule, codes included.
QByteArray patternBlock(int seed)
{
    // Sixty bytes, the size of kStartBlock: three 17-byte channel groups, 51 bytes, then two
    // four-byte values and a final byte.
    QByteArray block(60, 0);
    // Byte i is seed + 7 * i cut to eight bits, so seed 5 gives 05 0C 13 and so on; 7 is odd and i
    // stays below 256, so no two bytes of one block are equal.
    for (int i = 0; i < 60; ++i)
        block[i] = char(seed + 7 * i);
    return block;
}

QByteArray withCode(QByteArray block, int channel, int code)
{
    // Each channel's code opens its 17-byte group: offsets 0, 17 and 34 for channels 0 to 2, where
    // kStartBlock has 00, 03 and 09.
    block[17 * channel] = char(code);
    return block;
}

// A function-3 request: slave, function, register and count each high byte first, then the CRC,
// eight bytes in all; read03(3, 512, 1) starts 03 03 02 00 00 01.
QByteArray read03(int slave, int reg, int count)
{
    return test::withCrc(test::bytes({slave, 0x03, reg >> 8, reg & 0xFF, count >> 8, count & 0xFF}));
}

// The same eight-byte shape as read03 with function 6 and a value in place of the count.
QByteArray write06(int slave, int reg, int value)
{
    return test::withCrc(test::bytes({slave, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF}));
}

// Turns a claim into short text so a failing comparison shows which kind and length came back;
// NotMine, and any value outside the three named kinds, leaves the switch and gives "not".
QString claimText(const FrameClaim &claim)
{
    switch (claim.kind) {
    case FrameClaim::Kind::Mine:
        return "mine " + QString::number(claim.length);
    case FrameClaim::Kind::NeedMore:
        return "more";
    case FrameClaim::Kind::NotMine:
        break;
    }
    return "not";
}

// An expected log entry: the tag, one space, then the bytes as lowercase hex pairs split by
// spaces.
QString logged(const char *what, const QByteArray &bytes)
{
    return QString::fromLatin1(what) + ' ' + QString::fromLatin1(bytes.toHex(' '));
}

// Keeps only the line traffic (rx, tx, discard, ignore and exception entries) so the comparisons
// do not depend on any other lines the dispatcher logs.
QStringList lineEvents(const QStringList &log)
{
    QStringList events;
    for (const QString &entry : log)
        if (entry.startsWith("rx ") || entry.startsWith("tx ") || entry.startsWith("discard") || entry == "ignore" ||
            entry.startsWith("exception"))
            events.append(entry);
    return events;
}

// A default instrument configuration with only its address set; at 3 the instrument shares the
// indicator's first byte, which is what makes the two contend for the same buffer.
InstrumentConfig numbered(int address)
{
    InstrumentConfig config;
    config.address = std::uint8_t(address);
    return config;
}

} // namespace

// Data-driven Qt tests: each _data slot adds rows, and the slot of the same name without the
// suffix runs once per row with QFETCH pulling its columns.
class TestIndicator : public QObject {
    Q_OBJECT
private slots:
    // What the indicator and the instrument (logical number 3, as the indicator's first byte)
    // each make of the same buffered bytes.
    void claims_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        // Whether the buffered bytes end at a line gap, so no more can follow: the first 30 bytes
        // of the write are "more" while the line is busy but "not" at the gap.
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("indicator");
        QTest::addColumn<QString>("instrument");
        const QByteArray write = writeFrame(kStartBlock);
        QByteArray badWrite = write;
        // Flipping one bit of byte 40, inside the block, leaves the length right but breaks the
        // CRC, so the indicator must refuse the whole frame.
        badWrite[40] = char(badWrite[40] ^ 0x10);
        const QByteArray badRead = QByteArray::fromHex("0300f08185");
        const QByteArray read3 = read03(3, 0, 62);
        const QByteArray write3 = write06(3, 540, 0);
        // Nine bytes plus a two-byte CRC, hence the instrument's "mine 11"; function 20 below has
        // the same length.
        const QByteArray function16 = test::withCrc(test::bytes({3, 0x10, 0x02, 0x06, 0, 1, 2, 0, 1}));
        const QByteArray function20 = test::withCrc(test::bytes({3, 0x14, 0x06, 0, 0, 0, 0, 0, 8}));
        const QByteArray function0 = test::withCrc(test::bytes({3, 0x00, 0x00, 0x01, 0x00, 0x00}));

        QTest::newRow("the write the program starts with") << write << false << "mine 65"
                                                           << "not";
        // Only the 65 bytes of the write are claimed; the read behind it stays in the buffer for
        // the next claim.
        QTest::newRow("the write and a read behind it") << write + kRead << false << "mine 65"
                                                        << "not";
        QTest::newRow("the first 30 bytes of the write") << write.left(30) << false << "more"
                                                         << "not";
        QTest::newRow("the first 30 bytes of the write at the gap") << write.left(30) << true << "not"
                                                                    << "not";
        QTest::newRow("the write with a changed byte") << badWrite << false << "not"
                                                       << "not";
        QTest::newRow("the read") << kRead << false << "mine 5"
                                  << "not";
        QTest::newRow("the read and an instrument request behind it") << kRead + read3 << false << "mine 5"
                                                                      << "not";
        QTest::newRow("the read with a bad CRC") << badRead << false << "not"
                                                 << "not";
        // A whole, valid read is still the indicator's at the gap; the gap only turns an
        // incomplete frame away.
        QTest::newRow("the read at the gap") << kRead << true << "mine 5"
                                             << "not";
        // Two bytes fit both a start of the indicator's frames and an instrument frame to number
        // 3, so each asks for more.
        QTest::newRow("03 00, more to come") << kRead.left(2) << false << "more"
                                             << "more";
        QTest::newRow("03 00 at the gap") << kRead.left(2) << true << "not"
                                          << "not";
        // E1 rules out the indicator, while the instrument, reading function 0 to number 3 as in
        // the function 0 row, still waits for the rest.
        QTest::newRow("03 00 E1 is no command") << QByteArray::fromHex("0300e1") << false << "not"
                                                << "more";
        QTest::newRow("function 3 to number 3") << read3 << false << "not"
                                                << "mine 8";
        QTest::newRow("function 6 to number 3") << write3 << false << "not"
                                                << "mine 8";
        QTest::newRow("function 16 to number 3") << function16 << false << "not"
                                                 << "mine 11";
        QTest::newRow("function 20 to number 3") << function20 << false << "not"
                                                 << "mine 11";
        QTest::newRow("function 0 otherwise is still the instrument's") << function0 << false << "not"
                                                                        << "mine 8";
        // The instrument at number 3 still claims a function-3 request addressed to number 1.
        QTest::newRow("function 3 to number 1") << read03(1, 0, 62) << false << "not"
                                                << "mine 8";
    }
    void claims()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(bool, silent);
        QFETCH(QString, indicator);
        QFETCH(QString, instrument);
        const auto *data = reinterpret_cast<const std::uint8_t *>(bytes.constData());
        const auto length = std::size_t(bytes.size());
        const IndicatorResponder indicatorDevice;
        const InstrumentResponder instrumentDevice(numbered(3));
        QCOMPARE(claimText(indicatorDevice.claim(data, length, silent)), indicator);
        QCOMPARE(claimText(instrumentDevice.claim(data, length, silent)), instrument);
    }

    void answersByteForByte_data()
    {
        QTest::addColumn<QList<QByteArray>>("requests");
        QTest::addColumn<QList<QByteArray>>("answers");
        // The same six-byte acknowledgement follows every write here, whatever the block holds, as
        // the start block and patternBlock(5) rows both show.
        const QByteArray writeAnswer = QByteArray::fromHex("0300e03c49b1");
        const QByteArray startRead = QByteArray::fromHex("0300f0") + kStartBlock + QByteArray::fromHex("f2d7");
        QTest::newRow("read before any write: the start-up configuration")
            << QList<QByteArray>{kRead} << QList<QByteArray>{startRead};
        // The write is spelled out with its CRC as a literal rather than built by writeFrame, so
        // the indicator's CRC check is tested against fixed bytes.
        QTest::newRow("the program's first write, then a read")
            << QList<QByteArray>{QByteArray::fromHex("0300e0") + kStartBlock + QByteArray::fromHex("3318"), kRead}
            << QList<QByteArray>{writeAnswer, startRead};
        const QByteArray other = patternBlock(5);
        QTest::newRow("another configuration")
            << QList<QByteArray>{writeFrame(other), kRead}
            << QList<QByteArray>{writeAnswer, test::withCrc(QByteArray::fromHex("0300f0") + other)};
    }
    void answersByteForByte()
    {
        QFETCH(QList<QByteArray>, requests);
        QFETCH(QList<QByteArray>, answers);
        IndicatorResponder indicator;
        int written = 0;
        // Counts write notifications so the test can tell that each write, and nothing else, fires
        // the callback.
        indicator.onWritten([&written] { ++written; });
        for (qsizetype i = 0; i < requests.size(); ++i) {
            const Bytes frame(requests[i].begin(), requests[i].end());
            const FrameClaim claim = indicator.claim(frame.data(), frame.size(), false);
            QCOMPARE(claim.kind, FrameClaim::Kind::Mine);
            QCOMPARE(claim.length, frame.size());
            const Answer answer = indicator.answer(frame, Moment{});
            QCOMPARE(toBytes(answer.bytes), answers[i]);
            QCOMPARE(answer.exception, std::uint8_t(0));
        }
        // Requests whose third byte is E0 are the writes; the callback count must equal their
        // number.
        const auto writes =
            std::count_if(requests.begin(), requests.end(), [](const QByteArray &r) { return r[2] == '\xe0'; });
        QCOMPARE(written, int(writes));
    }

    // Whatever is written comes back, codes the program does not know included.
    void writeThenReadGivesItBack_data()
    {
        QTest::addColumn<QByteArray>("block");
        QTest::newRow("start-up configuration") << kStartBlock;
        QTest::newRow("three-wire, line voltages") << withCode(withCode(withCode(kStartBlock, 0, 6), 1, 7), 2, 8);
        QTest::newRow("code 31 on channel 0") << withCode(kStartBlock, 0, 31);
        QTest::newRow("code 200 on channel 1") << withCode(kStartBlock, 1, 200);
        QTest::newRow("code 255 on channel 2") << withCode(kStartBlock, 2, 255);
        QTest::newRow("all zero") << QByteArray(60, 0);
        QTest::newRow("all FF") << QByteArray(60, char(0xFF));
        QTest::newRow("every byte different") << patternBlock(1);
    }
    void writeThenReadGivesItBack()
    {
        QFETCH(QByteArray, block);
        // On the line with the instrument at logical number 3, the indicator's first byte.
        InstrumentResponder instrument(numbered(3));
        IndicatorResponder indicator;
        test::LineRig line;
        line.dispatcher.addResponder(instrument);
        line.dispatcher.addResponder(indicator);
        const QByteArray write = writeFrame(block);
        // The write at 1 ms and the read at 200 ms; running on to 400 ms lets the read's answer go
        // out before anything is checked.
        line.send(write, kMs);
        line.send(kRead, 200 * kMs);
        line.runUntil(400 * kMs);

        const QByteArray readAnswer = test::withCrc(QByteArray::fromHex("0300f0") + block);
        QCOMPARE(lineEvents(line.port.logs),
                 (QStringList{logged("rx", write), logged("tx", QByteArray::fromHex("0300e03c49b1")),
                              logged("rx", kRead), logged("tx", readAnswer)}));
        // The port receives only the two answers, back to back, nothing for the instrument, which
        // stays silent.
        QCOMPARE(line.port.written(), QByteArray::fromHex("0300e03c49b1") + readAnswer);
        // The stored block equals the written one byte for byte, unknown codes and all-zero or
        // all-FF blocks included.
        QCOMPARE(blockBytes(indicator), block);
    }

    // Both devices on one line, the instrument at logical number 3: each answers its own frames,
    // in whatever order and pieces they come; what neither claims is dropped.
    void sharedLine_data()
    {
        QTest::addColumn<bool>("indicatorOnLine");
        QTest::addColumn<QList<QByteArray>>("chunks"); // an empty one: the line goes quiet
        QTest::addColumn<QStringList>("events");
        const QByteArray quiet;
        const QByteArray request = read03(3, 512, 1);
        const QByteArray answer = test::withCrc(test::bytes({0x03, 0x03, 0x02, 0x00, 0xEE}));
        // A function-6 write to the instrument; the expected tx entry is this same frame, echoed
        // back.
        const QByteArray setInformation = write06(3, 540, 0);
        const QByteArray write = writeFrame(patternBlock(9));
        const QByteArray writeAnswer = QByteArray::fromHex("0300e03c49b1");
        const QByteArray startRead = QByteArray::fromHex("0300f0") + kStartBlock + QByteArray::fromHex("f2d7");

        QTest::newRow("indicator read, then the instrument, in one burst")
            << true << QList<QByteArray>{kRead + request}
            << QStringList{logged("rx", kRead), logged("tx", startRead), logged("rx", request), logged("tx", answer)};
        QTest::newRow("the instrument, then the indicator read, in one burst")
            << true << QList<QByteArray>{request + kRead}
            << QStringList{logged("rx", request), logged("tx", answer), logged("rx", kRead), logged("tx", startRead)};
        QTest::newRow("the indicator write in pieces, then a write to the instrument")
            << true << QList<QByteArray>{write.left(2), write.mid(2, 30), write.mid(32), setInformation}
            << QStringList{logged("rx", write), logged("tx", writeAnswer), logged("rx", setInformation),
                           logged("tx", setInformation)};
        // Forty bytes of the write, then a quiet gap: the partial frame is dropped as one discard
        // entry, and the next request is still answered normally.
        QTest::newRow("half a write ends at the gap")
            << true << QList<QByteArray>{write.left(40), quiet, request}
            << QStringList{logged("discard", write.left(40)), logged("rx", request), logged("tx", answer)};
        // Without the indicator its frames are nobody's: the instrument at number 3 gives them
        // no illegal-function answer.
        QTest::newRow("no indicator: its read is dropped")
            << false << QList<QByteArray>{kRead, quiet, request}
            << QStringList{logged("discard", kRead), logged("rx", request), logged("tx", answer)};
        QTest::newRow("no indicator: its write is dropped")
            << false << QList<QByteArray>{write, quiet, request}
            << QStringList{logged("discard", write), logged("rx", request), logged("tx", answer)};
    }
    void sharedLine()
    {
        QFETCH(bool, indicatorOnLine);
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, events);
        InstrumentResponder instrument(numbered(3));
        IndicatorResponder indicator;
        test::LineRig line;
        line.dispatcher.addResponder(instrument);
        if (indicatorOnLine)
            line.dispatcher.addResponder(indicator);
        std::int64_t t = 0;
        for (const QByteArray &chunk : chunks) {
            // Each chunk lands 1 ms after the last; an empty chunk sends nothing but moves the
            // clock on 100 ms, long enough to count as the line going quiet.
            t += chunk.isEmpty() ? 100 * kMs : kMs;
            line.send(chunk, t);
        }
        // 100 ms more so the answer to the last chunk has gone out before the log is compared.
        line.runUntil(t + 100 * kMs);
        QCOMPARE(lineEvents(line.port.logs), events);
    }

    void configurationInTheStateFile()
    {
        IndicatorResponder before;
        const QByteArray block = withCode(patternBlock(3), 1, 200);
        const QByteArray write = writeFrame(block);
        // The write frame is fed straight to answer() without a claim, just to load the block.
        before.answer(Bytes(write.begin(), write.end()), Moment{});
        Instrument instrument{InstrumentConfig{}};
        const std::string instrumentState = instrument.SaveState();
        // The indicator's line is placed after the instrument's lines, so each restore has to find
        // its own among the other's.
        const std::string state = instrumentState + before.SaveState();
        QVERIFY(QString::fromStdString(before.SaveState()).startsWith("indicator "));

        IndicatorResponder after;
        // One line taken: the indicator line, with the instrument's lines around it skipped.
        QCOMPARE(after.RestoreState(state), std::size_t(1));
        QCOMPARE(blockBytes(after), block);
        // The instrument takes its own lines and nothing of the indicator's.
        Instrument restored{InstrumentConfig{}};
        // Restoring from the combined text gives the instrument the same result as restoring from
        // its own lines alone, so the indicator's line changes nothing for it.
        QCOMPARE(restored.RestoreState(state), Instrument{InstrumentConfig{}}.RestoreState(instrumentState));
    }

    void junkInTheStateFileIsSkipped_data()
    {
        QTest::addColumn<QString>("line");
        // Sixty bytes as 120 hex digits: 118 is one byte short, an extra 00 one byte over.
        const QString hex = QString::fromLatin1(patternBlock(2).toHex());
        QTest::newRow("one byte short") << "indicator " + hex.left(118);
        QTest::newRow("one byte over") << "indicator " + hex + "00";
        QTest::newRow("not hex") << "indicator " + hex.left(118) + "zz";
        QTest::newRow("more fields") << "indicator " + hex + " 1";
        QTest::newRow("another key") << "indicators " + hex;
        // A line of the instrument's, not the indicator's, must be left alone too.
        QTest::newRow("an instrument line") << QStringLiteral("516 3");
    }
    void junkInTheStateFileIsSkipped()
    {
        QFETCH(QString, line);
        IndicatorResponder indicator;
        // A refused line counts as nothing taken, and the configuration stays at the start-up
        // block rather than being half overwritten.
        QCOMPARE(indicator.RestoreState(line.toStdString() + "\n"), std::size_t(0));
        QCOMPARE(blockBytes(indicator), kStartBlock);
    }
};

// A main without a GUI application object; the .moc include is needed because the Q_OBJECT class
// is declared in this .cpp.
QTEST_GUILESS_MAIN(TestIndicator)
#include "tst_indicator.moc"
