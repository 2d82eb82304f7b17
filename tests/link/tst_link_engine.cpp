// The transaction engine, the receive handler and the request-sequence runner, on a scripted port
// with hand-fired timers and a hand-moved clock.
#include "link_rig.h"

#include <QtTest>

#include <memory>
#include <optional>

using namespace tavro;
using namespace tavro::test;

namespace {

enum class Op { Inquiry, Read03, Write06, Write16, Write16Float, Read20 };

bool send(Link &link, Op op, const TInquiry &inq)
{
    switch (op) {
    case Op::Inquiry:
        return link.SendInquiry(inq);
    case Op::Read03:
        return link.SendInquiryRead03(inq);
    case Op::Write06:
        return link.SendInquiryWrite06(inq);
    case Op::Write16:
        return link.SendInquiryWrite16(inq);
    case Op::Write16Float:
        return link.SendInquiryWrite16Float(inq);
    case Op::Read20:
        return link.SendInquiryRead20(inq);
    }
    return false;
}

QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A function-3 answer of 62 registers (129 bytes) with recognisable data.
QByteArray measuredAnswer()
{
    QByteArray data;
    for (int i = 0; i < 124; ++i)
        data.append(char(i * 7 + 3));
    return readAnswer(1, data);
}

TInquiry measuredRead(RequestTag tag = RequestTag::Measure)
{
    TInquiry inq;
    inq.Addr = 1;
    inq.Count = 62;
    inq.AnswLen = 129;
    inq.Tag = tag;
    return inq;
}

const std::uint16_t kListValues[] = {0x0102, 0xA0B0, 0xFFFF};

const QString kNoAnswer = QStringLiteral("  Нет ответа от устройства !");
const QString kCrcError = QStringLiteral("  Ошибка контрольной суммы !");
const QString kSuccess = QStringLiteral("  Операция завершена успешно");
const QString kReceiveError = QStringLiteral(" Ошибка приема информации !");

// Counts each failed exchange towards the runner's limit, as a page with a running cycle does.
void countFailuresLikeACycle(Link &link)
{
    QObject::connect(&link, &Link::exchangeEnded, [&link](ExchangeOutcome outcome) {
        if (outcome == ExchangeOutcome::CrcError || outcome == ExchangeOutcome::TimedOut)
            link.runner().countFailure();
    });
}

} // namespace

Q_DECLARE_METATYPE(Op)
Q_DECLARE_METATYPE(tavro::RequestTag)

class TestLinkEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<LinkRig> rig;
    QList<QByteArray> dispatched;
    QList<RequestTag> dispatchedTags;

    Link &link() { return rig->link; }
    void handleAllTags(std::optional<RequestTag> except = std::nullopt)
    {
        for (const RequestTag tag : kAllTags)
            if (tag != except)
                link().setHandler(tag, [this, tag](const Response &r) {
                    dispatched << QByteArray(reinterpret_cast<const char *>(r.bytes), qsizetype(r.size));
                    dispatchedTags << tag;
                });
    }

private slots:
    void init()
    {
        rig = std::make_unique<LinkRig>();
        dispatched.clear();
        dispatchedTags.clear();
        handleAllTags();
    }
    void cleanup() { rig.reset(); }

    // ---- sending ---------------------------------------------------------------------------

    void sendOperations_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<int>("addr");
        QTest::addColumn<int>("settingsSlave");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("value");
        QTest::addColumn<float>("fvalue");
        QTest::addColumn<int>("fileNum");
        QTest::addColumn<int>("recNum");
        QTest::addColumn<int>("recCount");
        QTest::addColumn<int>("answLen");
        QTest::addColumn<RequestTag>("tag");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("waitLen");
        QTest::addColumn<bool>("countsEnquiry");
        QTest::addColumn<bool>("setsSentTime");

        // The record's Addr for SendInquiry and Write06, the settings page's number for the others.
        QTest::newRow("SendInquiry") << Op::Inquiry << 1 << 7 << 0 << 62 << 0 << 0.f << 0 << 0 << 0 << 129
                                     << RequestTag::Measure << hexBytes("01030000003EC41A") << 129 << true << true;
        QTest::newRow("Read03") << Op::Read03 << 9 << 247 << 528 << 1 << 0 << 0.f << 0 << 0 << 0 << 7
                                << RequestTag::SchemeStart << hexBytes("F7030210000190E1") << 7 << false << false;
        QTest::newRow("Write06") << Op::Write06 << 1 << 0x20 << 0x204 << 0 << 0x11 << 0.f << 0 << 0 << 0 << 0
                                 << RequestTag::WordWrite << hexBytes("01060204001109BF") << 8 << false << false;
        QTest::newRow("Write06 other slave")
            << Op::Write06 << 0x20 << 1 << 0x2FE << 2 << 0xABCD << 0.f << 0 << 0 << 0 << 0 << RequestTag::CurrAdjust
            << hexBytes("200602FEABCD5196") << 8 << false << false;
        QTest::newRow("Write16") << Op::Write16 << 99 << 1 << 0x400 << 3 << 0 << 0.f << 0 << 0 << 0 << 0
                                 << RequestTag::ListWrite << hexBytes("011004000003060102A0B0FFFFA9F6") << 8 << false
                                 << true;
        QTest::newRow("Write16Float") << Op::Write16Float << 99 << 5 << 0x800 << 8 << 0 << 200.f << 0 << 0 << 0 << 0
                                      << RequestTag::SaveRatio1 << hexBytes("05100800000810434800002464") << 8 << false
                                      << false;
        QTest::newRow("Read20") << Op::Read20 << 99 << 1 << 0 << 0 << 0 << 0.f << 10 << 5 << 1 << 25
                                << RequestTag::Profile30min << hexBytes("01140C000A000500084259") << 25 << false
                                << false;
    }
    void sendOperations()
    {
        QFETCH(Op, op);
        QFETCH(int, addr);
        QFETCH(int, settingsSlave);
        QFETCH(int, reg);
        QFETCH(int, count);
        QFETCH(int, value);
        QFETCH(float, fvalue);
        QFETCH(int, fileNum);
        QFETCH(int, recNum);
        QFETCH(int, recCount);
        QFETCH(int, answLen);
        QFETCH(RequestTag, tag);
        QFETCH(QByteArray, frame);
        QFETCH(int, waitLen);
        QFETCH(bool, countsEnquiry);
        QFETCH(bool, setsSentTime);

        rig->settingsSlave = std::uint16_t(settingsSlave);
        rig->waitAnsw()->setInterval(3000);
        TInquiry inq;
        inq.Addr = std::uint16_t(addr);
        inq.Reg = std::uint16_t(reg);
        inq.Count = std::uint16_t(count);
        inq.Value = std::uint16_t(value);
        inq.FValue = fvalue;
        inq.FileNum = std::uint16_t(fileNum);
        inq.RecNum = std::uint16_t(recNum);
        inq.RecCount = std::uint16_t(recCount);
        inq.AnswLen = std::uint16_t(answLen);
        inq.Values = kListValues;
        inq.Tag = tag;

        QVERIFY(!rig->waitAnsw()->isActive());
        QVERIFY(send(link(), op, inq));
        QCOMPARE(rig->port.written.size(), 1);
        QCOMPARE(rig->port.written[0].toHex(' '), frame.toHex(' '));
        QVERIFY(link().WaitAnsw());
        QCOMPARE(int(link().WaitLen()), waitLen);
        QCOMPARE(link().SentTag(), tag);
        QVERIFY(rig->waitAnsw()->isActive());
        QCOMPARE(rig->waitAnsw()->interval(), 3000);
        QCOMPARE(int(link().statistics().CntAllEnquiry), countsEnquiry ? 1 : 0);
        QCOMPARE(rig->observer.count("inquirySent"), countsEnquiry ? 1 : 0);
        // Answer times run on the monotonic clock.
        QCOMPARE(link().SentTime(), setsSentTime ? rig->clock.elapsed : qint64(0));
        QVERIFY(rig->messages.shown.isEmpty());
    }

    void sendFailsWhenPortCannotBeUsed_data()
    {
        QTest::addColumn<Op>("op");
        QTest::addColumn<bool>("waiting");
        QTest::newRow("SendInquiry") << Op::Inquiry << false;
        QTest::newRow("SendInquiry while waiting") << Op::Inquiry << true;
        QTest::newRow("Read03") << Op::Read03 << false;
        QTest::newRow("Write06") << Op::Write06 << false;
        QTest::newRow("Write16") << Op::Write16 << true;
        QTest::newRow("Write16Float") << Op::Write16Float << false;
        QTest::newRow("Read20") << Op::Read20 << false;
    }
    void sendFailsWhenPortCannotBeUsed()
    {
        QFETCH(Op, op);
        QFETCH(bool, waiting);
        rig->port.setPortNumber(12);
        TInquiry earlier = measuredRead();
        earlier.AnswLen = 77;
        if (waiting) {
            QVERIFY(link().SendInquiry(earlier));
            rig->port.written.clear();
        }
        const std::uint16_t enquiries = link().statistics().CntAllEnquiry;
        const qint64 sentTime = link().SentTime();
        rig->observer.events.clear();
        rig->port.failOpen = true;
        TInquiry inq = measuredRead(RequestTag::DisplayLines);
        QVERIFY(!send(link(), op, inq));
        QCOMPARE(rig->messages.shown, QStringList{QStringLiteral("Ошибка при чтении номера порта: COM 12")});
        QCOMPARE(rig->observer.count("portFailed"), 1);
        QVERIFY(rig->port.written.isEmpty());
        QCOMPARE(link().WaitAnsw(), waiting);
        QCOMPARE(int(link().WaitLen()), waiting ? 77 : 0);
        QCOMPARE(rig->waitAnsw()->isActive(), waiting); // an outstanding request keeps its time-out
        QCOMPARE(link().statistics().CntAllEnquiry, enquiries);
        QCOMPARE(link().SentTime(), sentTime);
        QCOMPARE(rig->observer.count("inquirySent"), 0);
    }

    // ---- time-out ------------------------------------------------------------------------------

    void timeOutEndsTheExchange()
    {
        for (int i = 0; i < 3; ++i)
            link().runner().countFailure();
        link().runner().setWritePending(true);
        QVERIFY(link().SendInquiry(measuredRead(), kLongAnswerTimeoutMs)); // a slow write's time-out
        QCOMPARE(rig->waitAnsw()->interval(), kLongAnswerTimeoutMs);
        rig->port.input = hexBytes("0103"); // half an answer that never completes

        QVERIFY(rig->waitAnsw()->fire());
        QCOMPARE(int(link().statistics().CntNoAnsw), 1);
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!link().runner().WritePending());
        QCOMPARE(int(link().runner().StepRetry()), 3); // the running cycles count their own failures
        QVERIFY(!rig->waitAnsw()->isActive());
        QCOMPARE(rig->waitAnsw()->interval(), 3000);
        QCOMPARE(rig->observer.statuses, QStringList{kNoAnswer});
        QCOMPARE(rig->observer.count("timedOut"), 1);
        QVERIFY(rig->port.input.isEmpty());
        QVERIFY(dispatched.isEmpty());
        QVERIFY(!rig->waitAnsw()->fire()); // stopped: one time-out per exchange
        QCOMPARE(int(link().statistics().CntNoAnsw), 1);
    }

    // ---- reception -----------------------------------------------------------------------------

    void answerInPieces_data()
    {
        QTest::addColumn<int>("split");
        for (int split : {1, 2, 4, 5, 64, 128})
            QTest::addRow("first piece %d bytes", split) << split;
    }
    void answerInPieces()
    {
        QFETCH(int, split);
        const QByteArray answer = measuredAnswer();
        QVERIFY(link().SendInquiry(measuredRead(), kLongAnswerTimeoutMs));
        rig->port.receive(answer.left(split));
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(rig->port.input.size(), split); // left waiting, not read
        QCOMPARE(rig->port.reads, 0);
        QVERIFY(link().WaitAnsw());
        QCOMPARE(rig->observer.count("answerComplete"), 0);
        QCOMPARE(rig->waitAnsw()->interval(), 3000); // every receive event resets the time-out

        rig->port.receive(answer.mid(split));
        QCOMPARE(dispatched, QList<QByteArray>{answer});
        QCOMPARE(dispatchedTags, QList<RequestTag>{RequestTag::Measure});
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!rig->waitAnsw()->isActive());
        QCOMPARE(link().RxCount(), std::size_t(129));
        QCOMPARE(rig->observer.statuses, QStringList{kSuccess});
        QCOMPARE(rig->observer.count("succeeded"), 1);
        QVERIFY(rig->port.input.isEmpty());

        rig->port.receive(answer); // the same bytes again, nothing outstanding
        QCOMPARE(dispatched.size(), 1);
    }

    void answerGoesToTheSentTagOnly()
    {
        QVERIFY(link().SendInquiryRead03(ReadRecord(528, 1, RequestTag::SchemeStart)));
        rig->port.receive(readAnswer(1, hexBytes("0003")));
        QCOMPARE(dispatchedTags, QList<RequestTag>{RequestTag::SchemeStart});
        QCOMPARE(dispatched[0], readAnswer(1, hexBytes("0003")));
    }

    void tagWithoutHandlerRunsOnlyTheCommonPath()
    {
        rig = std::make_unique<LinkRig>();
        handleAllTags(RequestTag::CurrPoll);
        for (int i = 0; i < 4; ++i)
            link().runner().countFailure();
        QVERIFY(link().SendInquiryRead03(ReadRecord(532, 1, RequestTag::CurrPoll)));
        rig->port.receive(readAnswer(1, hexBytes("0102")));
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(int(link().runner().StepRetry()), 0);
        QCOMPARE(rig->observer.count("succeeded"), 1);
        QCOMPARE(rig->observer.statuses, QStringList{kSuccess});
        QVERIFY(!link().WaitAnsw());
    }

    // A handler that sends the next request: the end of the exchange must not empty the port's
    // output, where that request may still wait to go out.
    void requestSentFromAHandlerIsNotFlushed()
    {
        rig = std::make_unique<LinkRig>();
        QVERIFY(link().setHandler(RequestTag::Profile30min, [this](const Response &) {
            link().SendInquiryRead20(
                TInquiry{.Addr = 1, .FileNum = 10, .RecCount = 1, .AnswLen = 25, .Tag = RequestTag::Profile30min});
        }));
        QVERIFY(link().SendInquiryRead20(
            TInquiry{.Addr = 1, .FileNum = 10, .RecCount = 1, .AnswLen = 7, .Tag = RequestTag::Profile30min}));
        rig->port.receive(readAnswer(1, hexBytes("0102")));
        QCOMPARE(rig->port.written.size(), 2);
        QCOMPARE(rig->port.clearsSinceWrite, 0);
        QVERIFY(link().WaitAnsw());
        // An ordinary answer still empties both buffers.
        rig = std::make_unique<LinkRig>();
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.receive(measuredAnswer());
        QVERIFY(rig->port.clearsSinceWrite > 0);
    }

    void aTagHasOneHandler()
    {
        int first = 0, second = 0;
        rig = std::make_unique<LinkRig>();
        QVERIFY(link().setHandler(RequestTag::Energy, [&first](const Response &) { ++first; }));
        QVERIFY(!link().setHandler(RequestTag::Energy, [&second](const Response &) { ++second; }));
        QVERIFY(link().SendInquiry(ReadRecord(2560, 1, RequestTag::Energy)));
        rig->port.receive(readAnswer(1, hexBytes("0102")));
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
    }

    void exceptionAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("writePending");
        QTest::addColumn<int>("firstPiece");
        QTest::newRow("code 2, one piece")
            << hexBytes("018302C0F1") << QStringLiteral("Адрес данных указанный в запросе недоступен") << false << 5;
        QTest::newRow("code 2, write pending")
            << hexBytes("018302C0F1") << QStringLiteral("Адрес данных указанный в запросе недоступен") << true << 5;
        QTest::newRow("code 2, in pieces 3 + 2")
            << hexBytes("018302C0F1") << QStringLiteral("Адрес данных указанный в запросе недоступен") << false << 3;
        QTest::newRow("code 1 to a write")
            << withCrc(hexBytes("018601")) << QStringLiteral("Код запроса не поддерживается") << false << 5;
        QTest::newRow("code 71") << withCrc(hexBytes("019047")) << QStringLiteral("Передан неверный пароль") << false
                                 << 5;
        QTest::newRow("code 9") << withCrc(hexBytes("018309")) << QString() << false << 5;
        QTest::newRow("code 72") << withCrc(hexBytes("018348")) << QString() << false << 5;
        QTest::newRow("code 255") << withCrc(hexBytes("0183FF")) << QString() << true << 5;
    }
    void exceptionAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        QFETCH(bool, writePending);
        QFETCH(int, firstPiece);
        TInquiry measureStep = ReadRecord(0, 62, RequestTag::CalibMeasure);
        TInquiry writeStep{.Reg = 1792, .Count = 2, .Tag = RequestTag::CalibValue};
        link().runner().setExceptionStep(&measureStep);
        for (int i = 0; i < 3; ++i)
            link().runner().countFailure();
        if (writePending)
            link().runner().queueWrite(&writeStep);
        else
            link().runner().setStep(&writeStep);
        QVERIFY(link().SendInquiry(measuredRead()));

        rig->port.receive(answer.left(firstPiece));
        if (firstPiece < answer.size()) {
            QVERIFY(link().WaitAnsw());
            rig->port.receive(answer.mid(firstPiece));
        }
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(rig->messages.shown, text.isEmpty() ? QStringList() : QStringList{text});
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!rig->waitAnsw()->isActive());
        QCOMPARE(link().runner().StepInquiry(), writePending ? &writeStep : &measureStep);
        QVERIFY(!link().runner().WritePending());
        QCOMPARE(int(link().runner().StepRetry()), 3);
        QCOMPARE(rig->observer.count("exceptionAnswer"), 1);
        QCOMPARE(rig->observer.count("succeeded"), 0);
        QCOMPARE(rig->observer.count("crcFailed"), 0);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(link().statistics().LastAnswSec, -1); // no answer time for an exception
        QVERIFY(!rig->observer.statuses.contains(kSuccess));
        QVERIFY(rig->port.input.isEmpty());
    }

    // Function code 0x80 itself makes a five-byte answer complete, but only codes above it are exceptions.
    void functionCode0x80IsNotAnException()
    {
        QVERIFY(link().SendInquiry(measuredRead(RequestTag::Clock)));
        const QByteArray answer = withCrc(hexBytes("018002"));
        rig->port.receive(answer);
        QCOMPARE(dispatched, QList<QByteArray>{answer});
        QCOMPARE(rig->observer.count("exceptionAnswer"), 0);
        QVERIFY(rig->messages.shown.isEmpty());
    }

    void badCrc_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("cycles");
        QByteArray corrupted = hexBytes("01060204001109BF");
        corrupted[5] = char(0x12);
        QTest::newRow("corrupted write echo") << corrupted << 0;
        QTest::newRow("corrupted, one cycle") << corrupted << 1;
        QTest::newRow("corrupted, two cycles") << corrupted << 2;
        QTest::newRow("trailing garbage") << hexBytes("01060204001109BF5A") << 1;
        QTest::newRow("CRC bytes swapped") << hexBytes("010602040011BF09") << 0;
    }
    void badCrc()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, cycles);
        for (int i = 0; i < cycles; ++i)
            countFailuresLikeACycle(link());
        const int retries = cycles;
        TInquiry inq;
        inq.Addr = 1;
        inq.Reg = 0x204;
        inq.Value = 0x11;
        inq.Tag = RequestTag::WordWrite;
        QVERIFY(link().SendInquiryWrite06(inq));

        rig->port.receive(answer);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QVERIFY(dispatched.isEmpty());
        QVERIFY(rig->messages.shown.isEmpty());
        QVERIFY(link().WaitAnsw());
        QVERIFY(rig->waitAnsw()->isActive());
        QCOMPARE(int(link().runner().StepRetry()), retries);
        QCOMPARE(rig->observer.statuses, QStringList{kCrcError});
        QCOMPARE(rig->observer.count("crcFailed"), 1);
        QCOMPARE(rig->observer.count("crcPassed"), 0);
        QVERIFY(rig->port.input.isEmpty());

        // Still outstanding: the time-out ends it and counts one missing answer.
        QVERIFY(rig->waitAnsw()->fire());
        QCOMPARE(int(link().statistics().CntNoAnsw), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QCOMPARE(int(link().runner().StepRetry()), 2 * retries);
        QVERIFY(!link().WaitAnsw());
    }

    // After a bad CRC the request is still outstanding, so a good repeat is still taken.
    void goodAnswerAfterBadCrcIsDispatched()
    {
        QVERIFY(link().SendInquiry(measuredRead()));
        QByteArray bad = measuredAnswer();
        bad[40] = char(bad[40] ^ 0x10);
        rig->port.receive(bad);
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QVERIFY(!link().WaitAnsw());
    }

    void lateBytesAreNotRead()
    {
        rig->port.receive(measuredAnswer());
        QCOMPARE(rig->port.input.size(), 129);
        QCOMPARE(rig->port.reads, 0);
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(int(link().statistics().CntNoAnsw), 0);
        QVERIFY(rig->observer.events.isEmpty());

        // Not after a finished exchange either.
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.input.clear();
        rig->port.receive(measuredAnswer());
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(rig->port.input.size(), 129);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
    }

    // Bytes left from before a send are read with its answer, which then fails the CRC.
    void leftoverBytesSpoilTheNextAnswer()
    {
        rig->port.receive(hexBytes("0103"));
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.receive(measuredAnswer());
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QCOMPARE(link().RxCount(), std::size_t(131));
    }

    void answerTime_data()
    {
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("maxBefore");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("millis");
        QTest::addColumn<int>("maxAfter");
        QTest::newRow("1 s 20 ms raises 500 to the whole time") << 1020 << 500 << 1 << 20 << 1020;
        QTest::newRow("250 ms raises 100") << 250 << 100 << 0 << 250 << 250;
        QTest::newRow("equal stays") << 300 << 300 << 0 << 300 << 300;
        QTest::newRow("shorter keeps the maximum") << 120 << 900 << 0 << 120 << 900;
        QTest::newRow("minutes drop out of the shown time, not of the maximum") << 61005 << 0 << 1 << 5 << 61005;
        QTest::newRow("the maximum stops at 65535 ms") << 70000 << 0 << 10 << 0 << 65535;
    }
    void answerTime()
    {
        QFETCH(int, elapsed);
        QFETCH(int, maxBefore);
        QFETCH(int, seconds);
        QFETCH(int, millis);
        QFETCH(int, maxAfter);
        if (maxBefore > 0) { // an earlier answer set the maximum
            QVERIFY(link().SendInquiry(measuredRead()));
            rig->clock.advance(maxBefore);
            rig->port.receive(measuredAnswer());
            QCOMPARE(int(link().statistics().MaxAnswMs), maxBefore);
        }
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->clock.advance(elapsed);
        rig->port.receive(measuredAnswer());
        QCOMPARE(link().statistics().LastAnswSec, seconds);
        QCOMPARE(link().statistics().LastAnswMs, millis);
        QCOMPARE(int(link().statistics().MaxAnswMs), maxAfter);
    }

    void buttonStatClear()
    {
        QVERIFY(link().SendInquiry(measuredRead())); // unanswered
        QVERIFY(rig->waitAnsw()->fire());
        QVERIFY(link().SendInquiry(measuredRead())); // a spoilt answer, then a good one after 1 s 20 ms
        rig->port.receive(QByteArray(129, '\x01'));
        rig->clock.advance(1020);
        rig->port.receive(measuredAnswer());
        const LinkStatistics &stats = link().statistics();
        QVERIFY(stats.CntNoAnsw && stats.CntErrCRC && stats.CntAllEnquiry && stats.MaxAnswMs);
        rig->observer.events.clear();
        link().ButtonStatClear();
        QCOMPARE(int(link().statistics().CntNoAnsw), 0);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(int(link().statistics().CntAllEnquiry), 0);
        QCOMPARE(int(link().statistics().MaxAnswMs), 0);
        QCOMPARE(link().statistics().LastAnswSec, 1); // the shown answer time stays
        QCOMPARE(link().statistics().LastAnswMs, 20);
        QCOMPARE(rig->observer.count("statisticsChanged"), 1);
    }

    void oversizedAnswerIsReadOnlyToTheBuffer()
    {
        QVERIFY(link().SendInquiry(measuredRead()));
        QByteArray flood = measuredAnswer();
        while (flood.size() < 5000)
            flood.append(char(flood.size()));
        rig->port.receive(flood);
        QCOMPARE(rig->port.largestRead, int(kRxBufferSize));
        QCOMPARE(link().RxCount(), kRxBufferSize);
        QVERIFY(rig->port.input.isEmpty()); // the rest is flushed
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QVERIFY(dispatched.isEmpty());
    }

    // An event whose count is older than the bytes now waiting: only what was read is the answer.
    void staleCountReadsOnlyWhatIsThere()
    {
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.receive(measuredAnswer());
        QVERIFY(link().SendInquiryRead03(ReadRecord(528, 1, RequestTag::SchemeRead)));
        rig->port.input = readAnswer(1, hexBytes("0002"));
        rig->port.announce(129);
        QCOMPARE(link().RxCount(), std::size_t(7));
        QCOMPARE(dispatched.size(), 2);
        QCOMPARE(dispatched[1], readAnswer(1, hexBytes("0002")));
    }

    void readFailureIsReported()
    {
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.failRead = true;
        rig->port.receive(measuredAnswer());
        QCOMPARE(rig->messages.shown.value(0), kReceiveError);
        QVERIFY(dispatched.isEmpty()); // an empty buffer does not pass the CRC check
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
    }

    void wakesOnlyWhenAnAnswerCanBeComplete_data()
    {
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("threshold");
        QTest::newRow("nothing yet: five bytes make an exception") << QByteArray() << 5;
        QTest::newRow("one byte: still five") << hexBytes("01") << 4;
        QTest::newRow("a read answer: the rest of it") << hexBytes("01037c") << 126;
        QTest::newRow("an exception: the rest of five") << hexBytes("0183") << 3;
    }
    void wakesOnlyWhenAnAnswerCanBeComplete()
    {
        QFETCH(QByteArray, piece);
        QFETCH(int, threshold);
        QVERIFY(link().SendInquiry(measuredRead()));
        if (!piece.isEmpty())
            rig->port.receive(piece);
        QCOMPARE(rig->port.readThreshold, threshold);
        rig->port.receive(piece.startsWith(hexBytes("0183")) ? withCrc(hexBytes("018302")).mid(2)
                                                             : measuredAnswer().mid(int(piece.size())));
        QVERIFY(!link().WaitAnsw());
        QCOMPARE(rig->port.readThreshold, 1); // idle again: every byte is seen
    }

    void readFailureNeverReplaysThePreviousAnswer()
    {
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched.size(), 1);
        QVERIFY(link().SendInquiry(measuredRead()));
        rig->port.failRead = true;
        rig->port.receive(measuredAnswer()); // same length as the answer still in the buffer
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QVERIFY(link().WaitAnsw());
    }

    // ---- runner --------------------------------------------------------------------------------

    void runnerTick_data()
    {
        QTest::addColumn<RequestTag>("tag");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("keepsRunning");
        QTest::newRow("calibration value, float write") << RequestTag::CalibValue << 0x10 << 13 << true << true;
        QTest::newRow("output value, float write") << RequestTag::CurrEnter << 0x10 << 13 << true << true;
        QTest::newRow("list write") << RequestTag::ListWrite16 << 0x10 << 13 << true << true;
        QTest::newRow("output limit, write06") << RequestTag::CurrLimit << 0x06 << 8 << true << true;
        QTest::newRow("output adjustment, write06") << RequestTag::CurrAdjust << 0x06 << 8 << true << true;
        QTest::newRow("calibration command stops, then write06") << RequestTag::CalibCmd << 0x06 << 8 << true << false;
        QTest::newRow("measured values, read") << RequestTag::Measure << 0x03 << 8 << false << true;
        QTest::newRow("scheme, read") << RequestTag::SchemeStart << 0x03 << 8 << false << true;
        QTest::newRow("calibration values, read") << RequestTag::CalibMeasure << 0x03 << 8 << false << true;
        QTest::newRow("output poll, read") << RequestTag::CurrPoll << 0x03 << 8 << false << true;
        QTest::newRow("energy, read") << RequestTag::Energy << 0x03 << 8 << false << true;
    }
    void runnerTick()
    {
        QFETCH(RequestTag, tag);
        QFETCH(int, function);
        QFETCH(int, length);
        QFETCH(bool, write);
        QFETCH(bool, keepsRunning);
        rig->settingsSlave = 3;
        TInquiry step;
        step.Addr = 3;
        step.Reg = 0x216;
        step.Count = 2;
        step.Values = kListValues;
        step.AnswLen = 9;
        step.Tag = tag;
        QVERIFY(link().SendInquiry(measuredRead())); // the runner does not wait for an outstanding request
        rig->port.written.clear();
        link().runner().start(&step, 2000);

        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->port.written.size(), 1);
        const QByteArray f = rig->port.written[0];
        QCOMPARE(f.size(), length);
        QCOMPARE(int(std::uint8_t(f[0])), 3);
        QCOMPARE(int(std::uint8_t(f[1])), function);
        QCOMPARE(link().SentTag(), tag);
        QCOMPARE(int(link().WaitLen()), write ? 8 : 9);
        QCOMPARE(rig->setAuto()->interval(), 1000);
        QCOMPARE(rig->setAuto()->isActive(), keepsRunning);
        QCOMPARE(rig->observer.events.filter("runnerSent"),
                 QStringList{write ? QStringLiteral("runnerSent write") : QStringLiteral("runnerSent read")});
    }

    // The runner's lamps are set before its send, so a send the port refuses leaves them lit.
    void runnerLampsComeBeforeTheSend()
    {
        TInquiry step = ReadRecord(0, 62, RequestTag::CalibMeasure);
        link().runner().start(&step);
        rig->port.failOpen = true;
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->observer.events, (QStringList{"runnerSent read", "portFailed"}));
    }

    void runnerWithoutStepSendsNothing()
    {
        link().runner().start(nullptr, 2000);
        QVERIFY(rig->setAuto()->fire());
        QVERIFY(rig->port.written.isEmpty());
        QCOMPARE(rig->setAuto()->interval(), 1000);
    }

    void runnerGivesUpAfterTenFailures_data()
    {
        QTest::addColumn<int>("cycles");
        QTest::addColumn<bool>("byCrc");
        QTest::addColumn<int>("failures");
        QTest::newRow("ten time-outs, one cycle") << 1 << false << 10;
        QTest::newRow("five time-outs, two cycles") << 2 << false << 5;
        QTest::newRow("ten CRC errors, one cycle") << 1 << true << 10;
    }
    void runnerGivesUpAfterTenFailures()
    {
        QFETCH(int, cycles);
        QFETCH(bool, byCrc);
        QFETCH(int, failures);
        for (int i = 0; i < cycles; ++i)
            countFailuresLikeACycle(link());
        TInquiry measure = ReadRecord(0, 62, RequestTag::CalibMeasure);
        link().runner().start(&measure);
        for (int i = 0; i < failures; ++i) {
            QVERIFY(rig->setAuto()->fire());
            QCOMPARE(rig->observer.count("runnerGaveUp"), 0);
            if (byCrc)
                rig->port.receive(QByteArray(129, '\x01'));
            else
                QVERIFY(rig->waitAnsw()->fire());
        }
        QCOMPARE(int(link().runner().StepRetry()), 10);
        const auto sent = rig->port.written.size();
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->observer.count("runnerGaveUp"), 1);
        QCOMPARE(rig->port.written.size(), sent);
    }

    void retryAfterAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("retry");
        QTest::newRow("good answer resets") << readAnswer(1, hexBytes("0001")) << 0;
        QTest::newRow("exception keeps") << hexBytes("018302C0F1") << 9;
    }
    void retryAfterAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, retry);
        for (int i = 0; i < 9; ++i)
            link().runner().countFailure();
        TInquiry scheme = ReadRecord(528, 1, RequestTag::SchemeStart);
        link().runner().start(&scheme);
        QVERIFY(rig->setAuto()->fire());
        rig->port.receive(answer);
        QCOMPARE(int(link().runner().StepRetry()), retry);
    }

    // ---- information channel -------------------------------------------------------------------

    void channelWaitsForAWindow()
    {
        link().setChannelListening(true);
        rig->port.receive(QByteArray(kChannelWindow - 1, '\x11'));
        QCOMPARE(rig->port.reads, 0);
        QCOMPARE(rig->port.input.size(), kChannelWindow - 1);
        QVERIFY(rig->observer.channelFrames.isEmpty());
    }

    void channelFrameSearch_data()
    {
        QTest::addColumn<int>("offset");
        QTest::addColumn<int>("total");
        QTest::addColumn<bool>("found");
        QTest::newRow("at 0") << 0 << 426 << true;
        QTest::newRow("at 1") << 1 << 426 << true;
        QTest::newRow("at 284, ends at the window") << 284 << 426 << true;
        QTest::newRow("at 300, runs past the window") << 300 << 600 << true;
        QTest::newRow("at 421, last header in the window") << 421 << 700 << true;
        QTest::newRow("at 430, past the window") << 430 << 700 << false;
        QTest::newRow("at 300, cut short") << 300 << 426 << false;
        QTest::newRow("none") << -1 << 426 << false;
        QTest::newRow("at 100 in a full buffer") << 100 << 4096 << true;
        QTest::newRow("at 100 in 5000 bytes") << 100 << 5000 << true;
    }
    void channelFrameSearch()
    {
        QFETCH(int, offset);
        QFETCH(int, total);
        QFETCH(bool, found);
        const QByteArray frame = channelFrame('\x20');
        QByteArray stream(total, '\x11');
        if (offset >= 0)
            stream.replace(offset, std::min<int>(frame.size(), total - offset), frame.left(total - offset));
        QVERIFY(link().SendInquiry(measuredRead()));
        link().setChannelListening(true);
        rig->port.receive(stream);
        QCOMPARE(rig->observer.channelFrames.size(), 1);
        QCOMPARE(rig->observer.channelFrames[0], found ? frame : QByteArray());
        QVERIFY(rig->port.input.isEmpty());
        QVERIFY(rig->port.largestRead <= int(kRxBufferSize));
        // The exchange is none of the channel's business.
        QVERIFY(link().WaitAnsw());
        QVERIFY(rig->waitAnsw()->isActive());
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QVERIFY(dispatched.isEmpty());
    }

    // A header anywhere in the window is found, and the frame is taken from the first one.
    void channelHeaderAtEveryPosition()
    {
        const QByteArray frame = channelFrame('\x20');
        const QByteArray other = channelFrame('\x40');
        link().setChannelListening(true);
        for (int offset = 0; offset < kChannelWindow; ++offset) {
            QByteArray stream(offset, '\x11');
            stream += frame + other;
            if (stream.size() < kChannelWindow)
                stream += QByteArray(kChannelWindow - stream.size(), '\x11');
            rig->observer.channelFrames.clear();
            rig->port.receive(stream);
            QCOMPARE(rig->observer.channelFrames.size(), 1);
            QVERIFY2(rig->observer.channelFrames[0] == frame, qPrintable(QString::number(offset)));
        }
        // A header cut by the window's end is not a header.
        for (int cut = 1; cut < 5; ++cut) {
            rig->observer.channelFrames.clear();
            rig->port.receive(QByteArray(kChannelWindow - cut, '\x11') + frame.left(cut) + QByteArray(300, '\x11'));
            QCOMPARE(rig->observer.channelFrames, QList<QByteArray>{QByteArray()});
        }
    }

    void channelBadCrcIsNoFrame()
    {
        QByteArray frame = channelFrame('\x20');
        frame[70] = char(frame[70] ^ 1);
        link().setChannelListening(true);
        rig->port.receive(frame + QByteArray(300, '\x11'));
        QCOMPARE(rig->observer.channelFrames, QList<QByteArray>{QByteArray()});
    }

    void channelNeverShowsAnEarlierFrameAgain()
    {
        const QByteArray frame = channelFrame('\x20');
        link().setChannelListening(true);
        rig->port.receive(frame + QByteArray(300, '\x11'));
        rig->port.receive(QByteArray(426, '\x11'));                  // no header
        rig->port.receive(QByteArray(400, '\x11') + frame.left(26)); // header, frame cut short
        rig->port.receive(QByteArray(430, '\x11'));
        rig->port.failRead = true;
        rig->port.receive(QByteArray(430, '\x11')); // nothing could be read
        QCOMPARE(rig->observer.channelFrames,
                 (QList<QByteArray>{frame, QByteArray(), QByteArray(), QByteArray(), QByteArray()}));
        QCOMPARE(rig->messages.shown, QStringList{kReceiveError});
    }
    // What a traffic monitor sees: every frame out and in, failures named, with the wall time.
    void lineTapSeesEveryExchange()
    {
        QList<LineEvent> seen;
        QObject::connect(&link(), &Link::lineEvent, [&seen](const LineEvent &e) { seen << e; });
        using Kind = LineEvent::Kind;

        QVERIFY(link().SendInquiry(measuredRead()));
        QByteArray spoilt = measuredAnswer();
        spoilt[10] = char(spoilt[10] ^ 1);
        rig->port.receive(spoilt);
        rig->clock.advance(3000);
        rig->port.input = hexBytes("0103"); // the start of an answer that never completes
        QVERIFY(rig->waitAnsw()->fire());

        TInquiry write;
        write.Addr = 1;
        write.Reg = 0x204;
        write.Value = 0x11;
        write.Tag = RequestTag::WordWrite;
        QVERIFY(link().SendInquiryWrite06(write));
        rig->port.receive(withCrc(hexBytes("018602")));

        rig->port.failOpen = true;
        QVERIFY(!link().SendInquiry(measuredRead()));
        rig->port.failOpen = false;

        link().setChannelListening(true);
        const QByteArray frame = channelFrame('\x20');
        rig->port.receive(frame + QByteArray(300, '\x11'));
        rig->port.receive(QByteArray(kChannelWindow, '\x11'));

        const QList<Kind> kinds{Kind::Sent,   Kind::CrcError,   Kind::TimedOut,     Kind::Sent,
                                Kind::Answer, Kind::PortFailed, Kind::ChannelFrame, Kind::ChannelBad};
        QCOMPARE(seen.size(), kinds.size());
        for (int i = 0; i < kinds.size(); ++i)
            QVERIFY2(seen[i].kind == kinds[i], qPrintable(QString::number(i)));
        QCOMPARE(seen[0].bytes, rig->port.written.first());
        QCOMPARE(seen[0].tag, RequestTag::Measure);
        QCOMPARE(seen[1].bytes, spoilt);
        QCOMPARE(seen[2].bytes, hexBytes("0103"));
        QCOMPARE(seen[2].wallMs - seen[0].wallMs, 3000);
        QCOMPARE(seen[4].bytes, withCrc(hexBytes("018602")));
        QCOMPARE(seen[4].tag, RequestTag::WordWrite);
        QCOMPARE(seen[6].bytes, frame);
        QCOMPARE(seen[7].bytes.size(), kChannelWindow);
    }
};

QTEST_GUILESS_MAIN(TestLinkEngine)
#include "tst_link_engine.moc"
