// The simulated line with more than one device on it, without a tty and without a clock: which
// device gets which bytes, what is dropped, when answers go out at wire time, and how frames
// nobody asked for share the line with them.
#include "frame_util.h"
#include "instrument_responder.h"
#include "line_rig.h"

#include <QtTest>

#include <algorithm>

using namespace tavro;
using namespace tavro::sim;
using test::kMs;

namespace {

// A device of its own: its frames are its marker byte and three more, answered with the marker
// and the three bytes reversed.
class MarkerDevice : public Responder {
public:
    static constexpr std::uint8_t kMarker = 0xE5;

    FrameClaim claim(const std::uint8_t *bytes, std::size_t length, bool silent) const override
    {
        if (length == 0 || bytes[0] != kMarker)
            return FrameClaim::notMine();
        if (length >= 4)
            return FrameClaim::mine(4);
        return silent ? FrameClaim::notMine() : FrameClaim::needMore();
    }
    Answer answer(const Bytes &frame, const Moment &) override
    {
        ++answered;
        return Answer{Bytes{frame[0], frame[3], frame[2], frame[1]}, 0};
    }

    int answered = 0;
};

// Sends a frame of its own every period from its first due time; frame n is `length` bytes of n.
class PeriodicTalker : public Talker {
public:
    PeriodicTalker(std::int64_t first, std::int64_t period, std::size_t length)
        : due_(first), period_(period), length_(length)
    {
    }

    std::optional<std::int64_t> nextDue(std::int64_t) const override { return due_; }
    Bytes take(std::int64_t now, const Moment &moment) override
    {
        takenAt.append(now);
        uptimes.append(moment.uptime);
        due_ += period_;
        return Bytes(length_, std::uint8_t(takenAt.size()));
    }
    QByteArray frame(int n) const { return QByteArray(qsizetype(length_), char(n)); }

    QList<std::int64_t> takenAt;
    QList<double> uptimes;

private:
    std::int64_t due_;
    std::int64_t period_;
    std::size_t length_;
};

QByteArray read03(int slave, int reg, int count)
{
    return test::withCrc(test::bytes({slave, 0x03, reg >> 8, reg & 0xFF, count >> 8, count & 0xFF}));
}

QByteArray write06(int slave, int reg, int value)
{
    return test::withCrc(test::bytes({slave, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF}));
}

QString logged(const char *what, const QByteArray &bytes)
{
    return QString::fromLatin1(what) + ' ' + QString::fromLatin1(bytes.toHex(' '));
}

// The log lines that tell what the line did with its bytes.
QStringList lineEvents(const QStringList &log)
{
    QStringList events;
    for (const QString &entry : log)
        if (entry.startsWith("rx ") || entry.startsWith("tx ") || entry.startsWith("discard") || entry == "ignore")
            events.append(entry);
    return events;
}

LineSettings emulated(std::uint32_t baud, FaultOptions faults = {})
{
    return LineSettings{baud, true, faults};
}

// Byte times at a speed, as the line counts them (rounded up).
std::int64_t byteTimes(std::uint32_t baud, std::int64_t n)
{
    return (n * 10'000'000'000LL + baud - 1) / baud;
}

} // namespace

class TestLineDevices : public QObject {
    Q_OBJECT
private slots:
    // An empty chunk stands for the line going quiet for longer than a frame gap.
    void secondResponderAlongsideTheInstrument_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<QStringList>("events");
        const QByteArray quiet;
        const QByteArray request = read03(1, 512, 1);
        const QByteArray answer = test::withCrc(test::bytes({0x01, 0x03, 0x02, 0x00, 0xEE}));
        const QByteArray own = test::bytes({0xE5, 0x01, 0x02, 0x03});
        const QByteArray ownAnswer = test::bytes({0xE5, 0x03, 0x02, 0x01});
        const QByteArray garbage = test::bytes({0x55, 0xAA, 0x55});
        QByteArray broken = request;
        broken[4] = char(broken[4] ^ 1);
        const QByteArray otherNumber = read03(2, 512, 1);

        QTest::newRow("its own frame") << QList<QByteArray>{own}
                                       << QStringList{logged("rx", own), logged("tx", ownAnswer)};
        QTest::newRow("instrument, then the device, in one burst")
            << QList<QByteArray>{request + own}
            << QStringList{logged("rx", request), logged("tx", answer), logged("rx", own), logged("tx", ownAnswer)};
        QTest::newRow("the device, then the instrument, in one burst")
            << QList<QByteArray>{own + request}
            << QStringList{logged("rx", own), logged("tx", ownAnswer), logged("rx", request), logged("tx", answer)};
        QTest::newRow("its frame in pieces") << QList<QByteArray>{own.left(1), own.mid(1, 2), own.mid(3)}
                                             << QStringList{logged("rx", own), logged("tx", ownAnswer)};
        QTest::newRow("garbage is dropped at the gap, then the device answers")
            << QList<QByteArray>{garbage, quiet, own}
            << QStringList{logged("discard", garbage), logged("rx", own), logged("tx", ownAnswer)};
        QTest::newRow("a broken request is dropped at once, the device's frame after it answered")
            << QList<QByteArray>{broken, own}
            << QStringList{logged("discard", broken), logged("rx", own), logged("tx", ownAnswer)};
        QTest::newRow("a broken request takes the rest of its burst with it")
            << QList<QByteArray>{broken + own} << QStringList{logged("discard", broken + own)};
        QTest::newRow("another logical number is still the instrument's frame")
            << QList<QByteArray>{otherNumber + own}
            << QStringList{logged("rx", otherNumber), "ignore", logged("rx", own), logged("tx", ownAnswer)};
        QTest::newRow("half a frame of the device ends at the gap")
            << QList<QByteArray>{own.left(3), quiet, request}
            << QStringList{logged("discard", own.left(3)), logged("rx", request), logged("tx", answer)};
    }
    void secondResponderAlongsideTheInstrument()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(QStringList, events);
        InstrumentResponder instrument{InstrumentConfig{}};
        MarkerDevice device;
        test::LineRig line;
        line.dispatcher.addResponder(instrument);
        line.dispatcher.addResponder(device);
        std::int64_t t = 0;
        QList<std::int64_t> arrivals;
        for (const QByteArray &chunk : chunks) {
            t += chunk.isEmpty() ? 100 * kMs : kMs;
            line.send(chunk, t);
            arrivals.append(t);
        }
        line.runUntil(t + 100 * kMs);
        QCOMPARE(lineEvents(line.port.logs), events);
        // A complete frame is answered at once, whoever it is for, not at the next gap.
        for (const auto &write : std::as_const(line.port.writes))
            QVERIFY2(arrivals.contains(write.at), qPrintable(QString::number(write.at)));

        // What went out is exactly what the log says was sent, and each device answered its own.
        QByteArray sent;
        for (const QString &event : events)
            if (event.startsWith("tx "))
                sent += QByteArray::fromHex(event.mid(3).toLatin1());
        QCOMPARE(line.port.written(), sent);
        const auto ownAnswers =
            std::count_if(events.begin(), events.end(), [](const QString &e) { return e.startsWith("tx e5"); });
        QCOMPARE(device.answered, int(ownAnswers));
    }

    // The line server keeps the settings after every write the instrument took, and only then.
    void instrumentTellsOfTakenWrites_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<bool>("told");
        QTest::newRow("function 6") << write06(1, 518, 3) << true;
        QTest::newRow("function 16") << test::withCrc(test::bytes({0x01, 0x10, 0x04, 0x00, 0, 1, 2, 0, 7})) << true;
        QTest::newRow("refused write") << write06(1, 524, 9) << false;
        QTest::newRow("write for another number") << write06(2, 518, 3) << false;
        QTest::newRow("read") << read03(1, 512, 1) << false;
    }
    void instrumentTellsOfTakenWrites()
    {
        QFETCH(QByteArray, request);
        QFETCH(bool, told);
        InstrumentResponder instrument{InstrumentConfig{}};
        int written = 0;
        instrument.onWritten([&written] { ++written; });
        const Bytes frame(request.begin(), request.end());
        QCOMPARE(instrument.claim(frame.data(), frame.size(), false).length, frame.size());
        instrument.answer(frame, Moment{});
        QCOMPARE(written, told ? 1 : 0);
    }

    // The energy counters run without writes; the line server keeps them once a minute of
    // counting has passed since it last did, whoever the requests are for.
    void instrumentTellsOfRunningCounters()
    {
        InstrumentResponder instrument{InstrumentConfig{}};
        int told = 0;
        instrument.onWritten([&told] { ++told; });
        const QByteArray mine = read03(1, 512, 1);
        const QByteArray other = read03(2, 512, 1);
        QList<int> got;
        for (const double uptime : {30.0, 59.9, 60.0, 100.0, 119.0, 121.0, 500.0}) {
            const QByteArray &request = uptime == 121.0 ? other : mine;
            instrument.answer(Bytes(request.begin(), request.end()), Moment{uptime, 1700000000});
            got.append(told);
        }
        QCOMPARE(got, (QList<int>{0, 0, 1, 1, 1, 2, 3}));
        QVERIFY(instrument.instrument().metering().counters()[0] > 0);
    }

    // The instrument's 129-byte answer, paced as a UART would hand it over.
    void answerGoesOutAtWireTime_data()
    {
        QTest::addColumn<int>("baud");
        QTest::addColumn<int>("delayMs");
        QTest::addColumn<int>("splitGapMs"); // -1: one piece
        QTest::newRow("9600") << 9600 << 0 << -1;
        QTest::newRow("115200") << 115200 << 0 << -1;
        QTest::newRow("with a delay") << 9600 << 30 << -1;
        QTest::newRow("split, pieces back to back") << 19200 << 0 << 0;
        QTest::newRow("split with a gap") << 9600 << 10 << 40;
    }
    void answerGoesOutAtWireTime()
    {
        QFETCH(int, baud);
        QFETCH(int, delayMs);
        QFETCH(int, splitGapMs);
        FaultOptions faults;
        faults.delayMs = unsigned(delayMs);
        if (splitGapMs >= 0) {
            faults.splitEvery = 1;
            faults.splitGapMs = unsigned(splitGapMs);
        }
        const auto speed = std::uint32_t(baud);
        InstrumentResponder instrument{InstrumentConfig{}};
        test::LineRig line(emulated(speed, faults));
        line.dispatcher.addResponder(instrument);
        const std::int64_t arrival = 5 * kMs;
        line.send(read03(1, 0, 62), arrival);
        line.runUntil(arrival + 1000 * kMs);

        const QByteArray answer = line.port.written();
        QCOMPARE(answer.size(), 129);
        QCOMPARE(answer.left(3), test::bytes({0x01, 0x03, 124}));
        // The request takes its own wire time; the answer follows it after the delay.
        std::int64_t start = arrival + byteTimes(speed, 8) + delayMs * kMs;
        const qsizetype splitAt = splitGapMs >= 0 ? 64 : 129;
        for (const auto &[begin, end] : {std::pair<qsizetype, qsizetype>{0, splitAt}, {splitAt, 129}}) {
            if (begin == end)
                continue;
            // No byte is early, and the piece ends exactly when it would on the wire.
            for (qsizetype i = begin; i < end; ++i)
                QVERIFY2(line.port.writtenAt(i) >= start + byteTimes(speed, i - begin + 1),
                         qPrintable(QString::number(i)));
            const std::int64_t pieceEnd = start + byteTimes(speed, end - begin);
            QCOMPARE(line.port.writtenAt(end - 1), pieceEnd);
            start = pieceEnd + splitGapMs * kMs;
        }
        // Bytes go in groups of 16: no group is smaller but the last of a piece.
        qsizetype offset = 0;
        for (const auto &write : std::as_const(line.port.writes)) {
            offset += write.bytes.size();
            if (offset != splitAt && offset != 129)
                QVERIFY2(write.bytes.size() == 16, qPrintable(QString::number(offset)));
        }
    }

    // A second request that comes before the first answer is out waits for it, and its answer
    // follows the first one without overlapping it.
    void secondRequestWaitsForTheFirstAnswer_data()
    {
        QTest::addColumn<bool>("sameBurst");
        QTest::newRow("in the same burst") << true;
        // It counts as arriving once the first answer is out, as the device reads it only then.
        QTest::newRow("while the first answer goes out") << false;
    }
    void secondRequestWaitsForTheFirstAnswer()
    {
        QFETCH(bool, sameBurst);
        constexpr std::uint32_t speed = 9600;
        InstrumentResponder instrument{InstrumentConfig{}};
        test::LineRig line(emulated(speed));
        line.dispatcher.addResponder(instrument);
        const QByteArray first = read03(1, 0, 62);
        const QByteArray second = read03(1, 512, 1);
        const std::int64_t firstEnd = byteTimes(speed, 8) + byteTimes(speed, 129);
        if (sameBurst) {
            line.send(first + second, 0);
        } else {
            line.send(first, 0);
            line.send(second.left(3), firstEnd / 2);
            line.send(second.mid(3), firstEnd / 2 + kMs);
        }
        line.runUntil(firstEnd + 500 * kMs);

        const QByteArray written = line.port.written();
        QCOMPARE(written.size(), 129 + 7);
        QCOMPARE(written.mid(129), test::withCrc(test::bytes({0x01, 0x03, 0x02, 0x00, 0xEE})));
        QCOMPARE(line.port.writtenAt(128), firstEnd);
        const std::int64_t secondStart = sameBurst ? firstEnd : firstEnd + byteTimes(speed, 8);
        for (qsizetype i = 0; i < 7; ++i)
            QVERIFY(line.port.writtenAt(129 + i) >= secondStart + byteTimes(speed, i + 1));
        QCOMPARE(line.port.writtenAt(129 + 6), secondStart + byteTimes(speed, 7));
    }

    void lineFollowsAWrittenSpeed_data()
    {
        QTest::addColumn<unsigned>("dropEvery");
        QTest::addColumn<int>("followsAfter"); // the answer after which the line moves
        QTest::newRow("after the answer to the write") << 0u << 1;
        // A dropped answer moves nothing; the next answer sent does.
        QTest::newRow("dropped answer to the write") << 2u << 2;
    }
    void lineFollowsAWrittenSpeed()
    {
        QFETCH(unsigned, dropEvery);
        QFETCH(int, followsAfter);
        FaultOptions faults;
        faults.dropEvery = dropEvery;
        InstrumentResponder instrument{InstrumentConfig{}};
        test::LineRig line(emulated(9600, faults));
        line.dispatcher.addResponder(instrument);
        // A read, the write of 38400 bit/s, then reads; each once the line is quiet again.
        const QByteArray read = read03(1, 512, 1);
        const QList<QByteArray> requests{read, write06(1, 524, 5), read, read, read};
        std::int64_t t = 0;
        QList<std::int64_t> answerEnds; // -1: not sent
        for (const QByteArray &request : requests) {
            const qsizetype before = line.port.written().size();
            line.send(request, t);
            line.runUntil(t + 200 * kMs);
            const qsizetype after = line.port.written().size();
            answerEnds.append(after > before ? line.port.writtenAt(after - 1) : -1);
            t += 200 * kMs;
        }
        QCOMPARE(line.port.speeds.size(), 1);
        QCOMPARE(line.port.speeds[0].second, 38400u);
        QCOMPARE(line.port.speeds[0].first, answerEnds[followsAfter]);
        QVERIFY(line.port.logs.contains("baud 38400"));
        QCOMPARE(line.dispatcher.baud(), 38400u);
        // The last answer went at the new speed.
        const std::int64_t lastArrival = t - 200 * kMs;
        QCOMPARE(answerEnds.last(), lastArrival + byteTimes(38400, 8) + byteTimes(38400, 7));
    }

    void talkerFramesComeOnSchedule()
    {
        constexpr std::uint32_t speed = 9600;
        PeriodicTalker talker(20 * kMs, 50 * kMs, 10);
        test::LineRig line(emulated(speed));
        line.dispatcher.addTalker(talker);
        line.runUntil(199 * kMs);

        QCOMPARE(talker.takenAt, (QList<std::int64_t>{20 * kMs, 70 * kMs, 120 * kMs, 170 * kMs}));
        QCOMPARE(talker.uptimes.last(), 0.17);
        QCOMPARE(line.port.written(), talker.frame(1) + talker.frame(2) + talker.frame(3) + talker.frame(4));
        for (int n = 0; n < 4; ++n) {
            const std::int64_t due = (20 + 50 * n) * kMs;
            for (int i = 0; i < 10; ++i)
                QVERIFY(line.port.writtenAt(10 * n + i) >= due + byteTimes(speed, i + 1));
            QCOMPARE(line.port.writtenAt(10 * n + 9), due + byteTimes(speed, 10));
        }
        QVERIFY(line.port.logs.contains(logged("unasked", talker.frame(2))));
    }

    // The talker's frames and the instrument's answers take turns on the line, whole.
    void talkerAndAnswersTakeTurns_data()
    {
        QTest::addColumn<int>("talkerFirstMs");
        QTest::addColumn<int>("requestAtMs");
        QTest::addColumn<QStringList>("order"); // "T1", "A", ... as they go out
        // The answer runs from 8.3 to 142.7 ms; the talker's frame takes 148 ms, every 400 ms.
        QTest::newRow("talker due while an answer goes out") << 50 << 0 << QStringList{"A", "T1", "T2"};
        QTest::newRow("request ends while the talker sends") << 0 << 10 << QStringList{"T1", "A", "T2"};
        QTest::newRow("each in its own time") << 200 << 0 << QStringList{"A", "T1", "T2"};
    }
    void talkerAndAnswersTakeTurns()
    {
        QFETCH(int, talkerFirstMs);
        QFETCH(int, requestAtMs);
        QFETCH(QStringList, order);
        constexpr std::uint32_t speed = 9600;
        InstrumentResponder instrument{InstrumentConfig{}};
        PeriodicTalker talker(talkerFirstMs * kMs, 400 * kMs, 142);
        test::LineRig line(emulated(speed));
        line.dispatcher.addResponder(instrument);
        line.dispatcher.addTalker(talker);
        const QByteArray request = read03(1, 0, 62);
        line.send(request, requestAtMs * kMs);
        line.runUntil((talkerFirstMs + 700) * kMs);

        // The answer as the instrument makes it when the request has ended.
        const std::int64_t requestEnd = requestAtMs * kMs + byteTimes(speed, 8);
        Instrument alone{InstrumentConfig{}};
        const Answer answer = alone.handle(reinterpret_cast<const std::uint8_t *>(request.constData()),
                                           std::size_t(request.size()), Moment{double(requestEnd) / 1e9, 1700000000});
        const QByteArray answerBytes(reinterpret_cast<const char *>(answer.bytes.data()),
                                     qsizetype(answer.bytes.size()));
        QCOMPARE(answerBytes.size(), 129);
        // In the order expected, each whole: nothing cuts into another.
        QByteArray expected;
        for (const QString &piece : order)
            expected += piece == "A" ? answerBytes : talker.frame(piece.mid(1).toInt());
        QCOMPARE(line.port.written(), expected);

        // Each starts when it is due or, if the line is busy then, once the line is free; and
        // then goes at wire time.
        std::int64_t lineFree = 0;
        qsizetype offset = 0;
        for (const QString &piece : order) {
            const bool answer = piece == "A";
            const qsizetype length = answer ? 129 : 142;
            const std::int64_t due = answer ? requestEnd : (talkerFirstMs + (piece.mid(1).toInt() - 1) * 400) * kMs;
            const std::int64_t start = std::max(due, lineFree);
            QCOMPARE(line.port.writtenAt(offset + length - 1), start + byteTimes(speed, length));
            QVERIFY(line.port.writtenAt(offset) >= start + byteTimes(speed, 1));
            lineFree = start + byteTimes(speed, length);
            offset += length;
        }
    }
};

QTEST_GUILESS_MAIN(TestLineDevices)
#include "tst_line_devices.moc"
