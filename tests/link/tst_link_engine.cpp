// The transaction engine, the receive handler and the request-sequence runner, on a scripted port
// with hand-fired timers and a hand-moved clock.
#include "link_rig.h"

#include <QtTest>

#include <memory>
#include <optional>

using namespace tavro;
using namespace tavro::test;

namespace {

// Raw bytes from a hex literal, so each expected frame can be written here exactly as it appears
// on the line and compared byte for byte.
QByteArray hexBytes(const char *hex)
{
    return QByteArray::fromHex(hex);
}

// A function-3 answer of 62 registers (129 bytes) with recognisable data.
QByteArray measuredAnswer()
{
    // 124 data bytes, two for each of the 62 registers. char(i * 7 + 3) keeps only the low 8 bits,
    // so i = 40 gives 283 and stores 27. Because 7 and 256 share no factor, all 124 values differ,
    // and a misplaced or shifted byte shows in a comparison.
    QByteArray data;
    for (int i = 0; i < 124; ++i)
        data.append(char(i * 7 + 3));
    // The 124 data bytes become the 129-byte frame the comment above gives. That size is what the
    // tests below compare RxCount, port input sizes and read thresholds against.
    return readAnswer(1, data);
}

TInquiry measuredRead(RequestTag tag = RequestTag::Measure)
{
    // The request that measuredAnswer answers: logical number 1, register 0, 62 registers. The tag
    // defaults to Measure so dispatchedTags can be checked against it. Tests that need separate
    // runs of failures, or another handler, pass their own tag.
    return ReadRequest(1, 0, 62, tag);
}

// Three values make a three-register list write. 0xFFFF checks that a register's full 16-bit range
// is carried.
const std::vector<std::uint16_t> kListValues{0x0102, 0xA0B0, 0xFFFF};

// A function-20 answer of the instrument with this many 18-byte records.
QByteArray fileAnswer(int slave, int records)
{
    // The header holds the logical number, function 0x14, a byte count of 2 plus 18 per record,
    // the record count shifted into the high nibble, and 0. For one record the count byte is 20,
    // and 5 + 18 = 23 bytes come before the checksum.
    QByteArray f = bytes({slave, 0x14, 2 + 18 * records, records << 4, 0});
    // The record bytes simply count up from 0: two records give bytes 0 to 35. Answers with
    // different record counts therefore differ in both length and content.
    for (int i = 0; i < 18 * records; ++i)
        f.append(char(i));
    // With one record the frame is 25 bytes, the wait length that sendOperations expects for a
    // one-record file read.
    return withCrc(f);
}

// Status and box texts as the link produces them. The leading spaces are part of the text and must
// stay for the comparisons to hold.
const QString kNoAnswer = QStringLiteral("  Нет ответа от устройства !");
const QString kCrcError = QStringLiteral("  Ошибка контрольной суммы !");
const QString kSuccess = QStringLiteral("  Операция завершена успешно");
// Only one leading space, unlike the three above. The tests compare this text against the message
// boxes, while the others are compared against status texts.
const QString kReceiveError = QStringLiteral(" Ошибка приема информации !");

// A cycle that asks for the same step again and again and counts its failures, as the metrology
// and current-output cycles do.
Cycle repeating(const TInquiry &step, std::optional<TInquiry> afterException = std::nullopt)
{
    // Every cycle built here counts failures, so time-outs and CRC errors add to StepRetry and the
    // runner's limit of ten applies.
    Cycle cycle;
    // next ignores which request was answered and always returns the same step. A cycle built here
    // therefore never finishes on its own answers.
    cycle.next = [step](const TInquiry &) { return std::optional<CycleStep>(CycleStep{step}); };
    // afterException is set only when a step is given. Without it, exceptionInACycle shows that an
    // exception ends the cycle.
    if (afterException)
        cycle.afterException = [back = *afterException](const TInquiry &) {
            return std::optional<CycleStep>(CycleStep{back});
        };
    cycle.countsFailures = true;
    return cycle;
}

} // namespace

// Registers the tag and request types with Qt's meta-type system, so data rows can carry them
// through QTest::addColumn and QFETCH.
Q_DECLARE_METATYPE(tavro::RequestTag)
Q_DECLARE_METATYPE(tavro::TInquiry)

class TestLinkEngine : public QObject {
    Q_OBJECT

    std::unique_ptr<LinkRig> rig;
    // Every answer handed to a handler, in order, as bytes. dispatchedTags holds the tag of the
    // handler that took each one, so a test can tell which request an answer went to.
    QList<QByteArray> dispatched;
    QList<RequestTag> dispatchedTags;

    // Always the link of the current rig. Tests that replace rig reach the new link through here.
    Link &link() { return rig->link; }
    // Installs one recording handler per tag, skipping except. With no argument, tag != except is
    // true for every tag, because an empty optional compares unequal to any value.
    void handleAllTags(std::optional<RequestTag> except = std::nullopt)
    {
        for (const RequestTag tag : kAllTags)
            if (tag != except)
                link().setHandler(tag, [this, tag](const Response &r) {
                    // Copies the answer into a QByteArray, so the recorded bytes stay valid after
                    // the handler returns and the Response is gone.
                    dispatched << QByteArray(reinterpret_cast<const char *>(r.bytes), qsizetype(r.size));
                    dispatchedTags << tag;
                });
    }

private slots:
    // Each test gets a fresh rig: port, timers, clock, counters and observer all start empty.
    // Handlers are installed at once. Because a tag takes only one handler, tests that need other
    // handlers build a new rig rather than register again.
    void init()
    {
        rig = std::make_unique<LinkRig>();
        dispatched.clear();
        dispatchedTags.clear();
        handleAllTags();
    }
    // Drops the link and its rig before the next init creates new ones.
    void cleanup() { rig.reset(); }

    // ---- sending ---------------------------------------------------------------------------

    void sendOperations_data()
    {
        // Each row gives: the request, the exact bytes expected on the line, the answer length the
        // link then waits for, the time-out in ms, and whether the request counts as an enquiry.
        QTest::addColumn<TInquiry>("request");
        QTest::addColumn<QByteArray>("frame");
        QTest::addColumn<int>("waitLen");
        QTest::addColumn<int>("timeout");
        QTest::addColumn<bool>("counted");

        // Every request goes to its own logical number, whatever form it takes.
        QTest::newRow("read") << ReadRequest(1, 0, 62, RequestTag::Measure) << hexBytes("01030000003EC41A") << 129
                              << 3000 << true;
        // A high logical number and another register. The expected frame changes in address,
        // register and checksum, and a one-register read waits for 7 bytes.
        QTest::newRow("read, slave 247") << ReadRequest(247, 528, 1, RequestTag::SchemeStart)
                                         << hexBytes("F7030210000190E1") << 7 << 3000 << true;
        // A single-register write waits for an 8-byte answer, its echo.
        QTest::newRow("word write") << WordWrite(1, 0x204, 0x11, RequestTag::WordWrite) << hexBytes("01060204001109BF")
                                    << 8 << 3000 << true;
        // WithTimeout gives this write the long time-out. The row expects 5000 ms, against 3000
        // for every other row, so kLongAnswerTimeoutMs must be 5000 for the row to pass.
        QTest::newRow("word write, other slave, slow")
            << WithTimeout(WordWrite(0x20, 0x2FE, 0xABCD, RequestTag::CurrAdjust), kLongAnswerTimeoutMs)
            << hexBytes("200602FEABCD5196") << 8 << 5000 << true;
        // Three values go out as six data bytes. Like every write row, the link then waits for an
        // 8-byte answer.
        QTest::newRow("list write") << ListWrite(1, 0x400, kListValues, RequestTag::ListWrite)
                                    << hexBytes("011004000003060102A0B0FFFFA9F6") << 8 << 3000 << true;
        // The last argument sets the declared register count. The expected frame is compared
        // whole, so any change in how that count is written fails this row.
        QTest::newRow("float write declaring 8 registers")
            << FloatWrite(5, 0x800, 200.f, RequestTag::SaveRatio1, 8) << hexBytes("05100800000810434800002464") << 8
            << 3000 << true;
        // One record asked for: the link waits for 25 bytes, the size fileAnswer builds for a
        // single record.
        QTest::newRow("file read") << FileRead(1, 10, 5, 1, RequestTag::Profile30min)
                                   << hexBytes("01140C000A000500084259") << 25 << 3000 << true;
        // A DeviceFrame goes out exactly as given and waits for the length it names. It is the
        // only row that leaves CntAllEnquiry at 0.
        QTest::newRow("indicator frame, not counted")
            << DeviceFrame(hexBytes("0300F08184"), 65, RequestTag::IndicatorRead) << hexBytes("0300F08184") << 65
            << 3000 << false;
    }
    void sendOperations()
    {
        QFETCH(TInquiry, request);
        QFETCH(QByteArray, frame);
        QFETCH(int, waitLen);
        QFETCH(int, timeout);
        QFETCH(bool, counted);

        // No time-out runs before the send, so the isActive check further down proves the send
        // started it.
        QVERIFY(!rig->waitAnsw()->isActive());
        QVERIFY(link().send(request));
        QCOMPARE(rig->port.written.size(), 1);
        // Compared as spaced hex, so a failing row prints readable bytes.
        QCOMPARE(rig->port.written[0].toHex(' '), frame.toHex(' '));
        QVERIFY(link().WaitAnsw());
        QCOMPARE(link().state(), Link::State::WaitingForReply);
        QCOMPARE(int(link().WaitLen()), waitLen);
        QCOMPARE(link().SentTag(), request.Tag);
        // outstanding() must equal the request as passed, including tag and time-out. Later tests
        // rely on this to see which request is on the line.
        QCOMPARE(link().outstanding(), request);
        QVERIFY(rig->waitAnsw()->isActive());
        QCOMPARE(rig->waitAnsw()->interval(), timeout);
        // A counted request adds exactly one enquiry; a DeviceFrame adds none.
        QCOMPARE(int(link().statistics().CntAllEnquiry), counted ? 1 : 0);
        QCOMPARE(rig->observer.count("inquirySent"), 1);
        // Every send stamps its time, on the monotonic clock.
        QCOMPARE(link().SentTime(), rig->clock.elapsed);
        QVERIFY(rig->messages.shown.isEmpty());
    }

    // Never two requests on the line: the answer to the first could be taken for the second's.
    void sendWhileWaitingIsRefused()
    {
        // The first send leaves the link waiting. The events are cleared so the checks below see
        // only what the refused send did.
        QVERIFY(link().send(measuredRead()));
        rig->observer.events.clear();
        // Refused outright: one frame written, the sent tag still Measure, one enquiry, no
        // inquirySent and no box.
        QVERIFY(!link().send(WordWrite(1, 0x204, 0x11, RequestTag::WordWrite)));
        QCOMPARE(rig->port.written.size(), 1);
        QCOMPARE(link().SentTag(), RequestTag::Measure);
        QCOMPARE(int(link().statistics().CntAllEnquiry), 1);
        QCOMPARE(rig->observer.count("inquirySent"), 0);
        QVERIFY(rig->messages.shown.isEmpty());
        // Once the answer is in, the next request goes.
        rig->port.receive(measuredAnswer());
        QVERIFY(link().send(WordWrite(1, 0x204, 0x11, RequestTag::WordWrite)));
        QCOMPARE(rig->port.written.size(), 2);
    }

    // A request that must reach the instrument whatever is outstanding goes once the exchange ends.
    void sendWhenIdleWaitsForTheOutstandingAnswer_data()
    {
        // The two ways the outstanding exchange can end; the held request must follow either one.
        QTest::addColumn<bool>("answered");
        QTest::newRow("after the answer") << true;
        QTest::newRow("after the time-out") << false;
    }
    void sendWhenIdleWaitsForTheOutstandingAnswer()
    {
        QFETCH(bool, answered);
        const TInquiry stop = WordWrite(3, 766, 0, RequestTag::CurrAdjust);
        // Unlike send, sendWhenIdle returns nothing, so the written count is the proof that it
        // went out at once.
        link().sendWhenIdle(stop); // nothing outstanding: at once
        QCOMPARE(rig->port.written.size(), 1);
        // The echo to the stop write ends that exchange and is dispatched. This is why dispatched
        // has one entry more than the measured answers.
        rig->port.receive(withCrc(hexBytes("030602FE0000")));
        // Now a read is outstanding, so the second sendWhenIdle must hold the stop write back. The
        // written count stays at two.
        QVERIFY(link().send(measuredRead()));
        link().sendWhenIdle(stop);
        QCOMPARE(rig->port.written.size(), 2);
        if (answered)
            rig->port.receive(measuredAnswer());
        else
            QVERIFY(rig->waitAnsw()->fire());
        // The third frame is the stop write, now outstanding itself. dispatched holds the stop
        // echo, plus the measured answer when the read was answered.
        QCOMPARE(rig->port.written.size(), 3);
        QCOMPARE(link().outstanding(), stop);
        QCOMPARE(dispatched.size(), answered ? 2 : 1);
    }

    void sendFailsWhenPortCannotBeUsed_data()
    {
        QTest::addColumn<TInquiry>("request");
        QTest::newRow("read") << measuredRead(RequestTag::DisplayLines);
        QTest::newRow("word write") << WordWrite(1, 0x204, 1, RequestTag::WordWrite);
        QTest::newRow("list write") << ListWrite(1, 0x400, kListValues, RequestTag::ListWrite);
        QTest::newRow("float write") << FloatWrite(1, 0x700, 1.f, RequestTag::CalibValue);
        QTest::newRow("file read") << FileRead(1, 10, 0, 1, RequestTag::Profile30min);
        QTest::newRow("indicator frame") << DeviceFrame(hexBytes("0300F08184"), 65, RequestTag::IndicatorRead);
    }
    void sendFailsWhenPortCannotBeUsed()
    {
        QFETCH(TInquiry, request);
        // The port number set here appears in the expected message text.
        rig->port.setPortNumber(12);
        // A first exchange that succeeds sets CntAllEnquiry and SentTime. The failed send must
        // leave both unchanged.
        QVERIFY(link().send(measuredRead()));
        rig->port.receive(measuredAnswer());
        rig->port.written.clear();
        const auto enquiries = link().statistics().CntAllEnquiry;
        const qint64 sentTime = link().SentTime();
        rig->observer.events.clear();
        // From here on, opening the port fails for every request form in the rows.
        rig->port.failOpen = true;
        QVERIFY(!link().send(request));
        // One box naming COM 12, one portFailed, and nothing written. No wait and no time-out
        // start, and neither the enquiry count nor the send time moves.
        QCOMPARE(rig->messages.shown, QStringList{QStringLiteral("Ошибка при чтении номера порта: COM 12")});
        QCOMPARE(rig->observer.count("portFailed"), 1);
        QVERIFY(rig->port.written.isEmpty());
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!rig->waitAnsw()->isActive());
        QCOMPARE(link().statistics().CntAllEnquiry, enquiries);
        QCOMPARE(link().SentTime(), sentTime);
        QCOMPARE(rig->observer.count("inquirySent"), 0);
    }

    // A port gone while a cycle keeps asking: one box, then the status bar, so the user can stop it.
    void repeatedPortFailureIsBoxedOnce()
    {
        rig->port.setPortNumber(12);
        rig->port.failOpen = true;
        // Three failed sends in a row on the same port.
        for (int i = 0; i < 3; ++i)
            QVERIFY(!link().send(measuredRead()));
        // Only the first failure opens a box. The same text, with two leading spaces, goes to the
        // status texts twice, for the second and third failures.
        QCOMPARE(rig->messages.shown, QStringList{QStringLiteral("Ошибка при чтении номера порта: COM 12")});
        QCOMPARE(rig->observer.statuses.count(QStringLiteral("  Ошибка при чтении номера порта: COM 12")), 2);
    }

    // ---- time-out ------------------------------------------------------------------------------

    void timeOutEndsTheExchange()
    {
        // A read given the long time-out, as a slow write would have, to show a time-out ends any
        // exchange whatever its interval.
        QVERIFY(link().send(WithTimeout(measuredRead(), kLongAnswerTimeoutMs))); // a slow write's time-out
        QCOMPARE(rig->waitAnsw()->interval(), kLongAnswerTimeoutMs);
        // Half an answer is left in the port. The time-out must discard it, as the input check
        // below shows.
        rig->port.input = hexBytes("0103"); // half an answer that never completes

        // fire returns true only while the timer runs. The one time-out counts a missing answer,
        // stops the timer, sets the no-answer status and emits timedOut, and the partial bytes are
        // never dispatched.
        QVERIFY(rig->waitAnsw()->fire());
        QCOMPARE(int(link().statistics().CntNoAnsw), 1);
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!rig->waitAnsw()->isActive());
        QCOMPARE(rig->observer.statuses, QStringList{kNoAnswer});
        QCOMPARE(rig->observer.count("timedOut"), 1);
        QVERIFY(rig->port.input.isEmpty());
        QVERIFY(dispatched.isEmpty());
        // A second fire finds the timer stopped, so CntNoAnsw stays at 1.
        QVERIFY(!rig->waitAnsw()->fire()); // stopped: one time-out per exchange
        QCOMPARE(int(link().statistics().CntNoAnsw), 1);
        // The next request waits its own time.
        QVERIFY(link().send(measuredRead()));
        QCOMPARE(rig->waitAnsw()->interval(), kAnswerTimeoutMs);
    }

    // A write of a cycle that is not answered in time keeps its place and goes again; the cycle
    // counts the failure.
    void unansweredWriteOfACycleGoesAgain()
    {
        // The cycle keeps polling measured values. A write with the long time-out is queued
        // between polls.
        const TInquiry measure = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        const TInquiry write = WithTimeout(WordWrite(1, 767, 0, RequestTag::CalibCmd), kLongAnswerTimeoutMs);
        const Cycle cycle = repeating(measure);
        // A zero pause sends the first poll at once, so the answer just below ends it.
        QVERIFY(link().runner().run(cycle, {measure, 0}));
        rig->port.receive(measuredAnswer());
        // The link is idle, but the queued write still waits for the runner's tick.
        link().runner().queueWrite(write);
        // The tick sends the write in place of the next poll, with the write's own long time-out.
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->waitAnsw()->interval(), kLongAnswerTimeoutMs);
        // No answer: StepInquiry stays the write with one failure counted. The next tick sends the
        // write again instead of going back to polling.
        QVERIFY(rig->waitAnsw()->fire());
        QCOMPARE(*link().runner().StepInquiry(), write);
        QCOMPARE(int(link().runner().StepRetry()), 1);
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(link().outstanding(), write);
    }

    // A time-out that fires after its exchange ended (a queued timer event) ends nothing.
    void staleTimeOutIsIgnored()
    {
        QVERIFY(link().send(measuredRead()));
        // After the answer the time-out is stopped. It is started again by hand, as a timer event
        // already queued would still arrive.
        rig->port.receive(measuredAnswer());
        rig->waitAnsw()->start();
        // It fires with no exchange open: no missing answer is counted and no timedOut is emitted.
        QVERIFY(rig->waitAnsw()->fire());
        QCOMPARE(int(link().statistics().CntNoAnsw), 0);
        QCOMPARE(rig->observer.count("timedOut"), 0);
    }

    // ---- reception -----------------------------------------------------------------------------

    void answerInPieces_data()
    {
        // Split points: 1 and 2 bytes, 4 and 5 around the five-byte minimum frame, and 64 and 128
        // down to one byte short of the 129-byte answer.
        QTest::addColumn<int>("split");
        for (int split : {1, 2, 4, 5, 64, 128})
            QTest::addRow("first piece %d bytes", split) << split;
    }
    void answerInPieces()
    {
        QFETCH(int, split);
        const QByteArray answer = measuredAnswer();
        // The long time-out lets the interval check below show that a first piece does not restart
        // the time-out with the default.
        QVERIFY(link().send(WithTimeout(measuredRead(), kLongAnswerTimeoutMs)));
        // The first piece stays in the port unread. reads stays 0 because the link waits until
        // enough bytes are there to complete an answer.
        rig->port.receive(answer.left(split));
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(rig->port.input.size(), split); // left waiting, not read
        QCOMPARE(rig->port.reads, 0);
        QVERIFY(link().WaitAnsw());
        QCOMPARE(rig->observer.count("answerComplete"), 0);
        QCOMPARE(rig->waitAnsw()->interval(), kLongAnswerTimeoutMs); // the request's own time, left alone

        // The rest completes the answer. It is dispatched once under Measure; the wait ends, the
        // timer stops, RxCount is 129, and the success text and succeeded event appear.
        rig->port.receive(answer.mid(split));
        QCOMPARE(dispatched, QList<QByteArray>{answer});
        QCOMPARE(dispatchedTags, QList<RequestTag>{RequestTag::Measure});
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!rig->waitAnsw()->isActive());
        QCOMPARE(link().RxCount(), std::size_t(129));
        QCOMPARE(rig->observer.statuses, QStringList{kSuccess});
        QCOMPARE(rig->observer.count("succeeded"), 1);
        QVERIFY(rig->port.input.isEmpty());

        // With nothing outstanding, the same bytes are not taken again.
        rig->port.receive(answer); // the same bytes again, nothing outstanding
        QCOMPARE(dispatched.size(), 1);
    }

    void answerGoesToTheSentTagOnly()
    {
        // Every tag has a handler, yet only SchemeStart, the tag sent, gets the answer.
        QVERIFY(link().send(ReadRequest(1, 528, 1, RequestTag::SchemeStart)));
        rig->port.receive(readAnswer(1, hexBytes("0003")));
        QCOMPARE(dispatchedTags, QList<RequestTag>{RequestTag::SchemeStart});
        QCOMPARE(dispatched[0], readAnswer(1, hexBytes("0003")));
    }

    void tagWithoutHandlerRunsOnlyTheCommonPath()
    {
        // A new rig with no handler for CurrPoll. init's handlers belong to the rig it replaced.
        rig = std::make_unique<LinkRig>();
        handleAllTags(RequestTag::CurrPoll);
        const TInquiry poll = ReadRequest(1, 532, 1, RequestTag::CurrPoll);
        const Cycle cycle = repeating(poll);
        QVERIFY(link().runner().run(cycle, {poll, 0}));
        // Four time-outs, each followed by a tick that resends the poll, bring StepRetry to 4.
        for (int i = 0; i < 4; ++i) {
            QVERIFY(rig->waitAnsw()->fire());
            QVERIFY(rig->setAuto()->fire());
        }
        QCOMPARE(int(link().runner().StepRetry()), 4);
        rig->observer.statuses.clear();
        rig->observer.events.clear();
        // No handler takes the answer, yet the common path still runs: the failure count resets,
        // succeeded and the success text are emitted once, and the wait ends.
        rig->port.receive(readAnswer(1, hexBytes("0102")));
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(int(link().runner().StepRetry()), 0);
        QCOMPARE(rig->observer.count("succeeded"), 1);
        QCOMPARE(rig->observer.statuses, QStringList{kSuccess});
        QVERIFY(!link().WaitAnsw());
    }

    // A handler may send the next request while its answer is processed (the profile readings do):
    // that request is then the one outstanding, and the port keeps it.
    void handlerMaySendTheNextRequest()
    {
        // A new rig so Profile30min can take this handler. init already gave the tag one, and a
        // second setHandler would be refused.
        rig = std::make_unique<LinkRig>();
        int answers = 0;
        // The handler checks it runs in ProcessingReply and sends the next record from inside,
        // with RecNum equal to the answers so far.
        QVERIFY(link().setHandler(RequestTag::Profile30min, [this, &answers](const Response &) {
            ++answers;
            QCOMPARE(link().state(), Link::State::ProcessingReply);
            QVERIFY(link().send(FileRead(1, 10, std::uint16_t(answers), 1, RequestTag::Profile30min)));
        }));
        QVERIFY(link().send(FileRead(1, 10, 0, 1, RequestTag::Profile30min)));
        rig->port.receive(fileAnswer(1, 1));
        QCOMPARE(answers, 1);
        QCOMPARE(rig->port.written.size(), 2);
        // clearsSinceWrite 0: ending the first exchange must not clear the port after the
        // handler's send, or the answer to that send could be lost.
        QCOMPARE(rig->port.clearsSinceWrite, 0);
        QVERIFY(link().WaitAnsw());
        // The handler's request for record 1 is now outstanding, and its answer reaches the
        // handler a second time.
        QCOMPARE(int(link().outstanding().RecNum), 1);
        rig->port.receive(fileAnswer(1, 1));
        QCOMPARE(answers, 2);
    }

    void aTagHasOneHandler()
    {
        int first = 0, second = 0;
        // A new rig, so Energy starts without a handler.
        rig = std::make_unique<LinkRig>();
        QVERIFY(link().setHandler(RequestTag::Energy, [&first](const Response &) { ++first; }));
        // The second setHandler returns false and leaves the first in place; the answer reaches
        // only first.
        QVERIFY(!link().setHandler(RequestTag::Energy, [&second](const Response &) { ++second; }));
        QVERIFY(link().send(ReadRequest(1, 2560, 1, RequestTag::Energy)));
        rig->port.receive(readAnswer(1, hexBytes("0102")));
        QCOMPARE(first, 1);
        QCOMPARE(second, 0);
    }

    void exceptionAnswer_data()
    {
        // Each row gives: the request, its exception answer, the expected box text or empty for
        // none, whether the request is a write queued in a cycle, and the size of the first piece.
        QTest::addColumn<TInquiry>("request");
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("writePending");
        QTest::addColumn<int>("firstPiece");
        const TInquiry read = measuredRead();
        // A complete five-byte exception frame written out; other rows build theirs with withCrc.
        QTest::newRow("code 2, one piece")
            << read << hexBytes("018302C0F1") << QStringLiteral("Адрес данных указанный в запросе недоступен") << false
            << 5;
        QTest::newRow("code 2, write pending")
            << read << hexBytes("018302C0F1") << QStringLiteral("Адрес данных указанный в запросе недоступен") << true
            << 5;
        // Split 3 + 2: the link must keep waiting for the last two bytes before it judges the
        // frame.
        QTest::newRow("code 2, in pieces 3 + 2")
            << read << hexBytes("018302C0F1") << QStringLiteral("Адрес данных указанный в запросе недоступен") << false
            << 3;
        QTest::newRow("code 1 to a write")
            << WordWrite(1, 0x204, 1, RequestTag::WordWrite) << withCrc(hexBytes("018601"))
            << QStringLiteral("Код запроса не поддерживается") << false << 5;
        QTest::newRow("code 71 to a list write")
            << ListWrite(1, 0x900, kListValues, RequestTag::ListWrite) << withCrc(hexBytes("019047"))
            << QStringLiteral("Передан неверный пароль") << false << 5;
        // For codes 9, 72 and 255 the rows expect no box, only the exception event.
        QTest::newRow("code 9") << read << withCrc(hexBytes("018309")) << QString() << false << 5;
        QTest::newRow("code 72") << read << withCrc(hexBytes("018348")) << QString() << false << 5;
        QTest::newRow("code 255") << read << withCrc(hexBytes("0183FF")) << QString() << true << 5;
    }
    void exceptionAnswer()
    {
        QFETCH(TInquiry, request);
        QFETCH(QByteArray, answer);
        QFETCH(QString, text);
        QFETCH(bool, writePending);
        QFETCH(int, firstPiece);
        const TInquiry measureStep = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        // The request is the cycle's step, or a write asked for while the step before was out.
        const TInquiry writeStep = request;
        // The cycle repeats measureStep and returns to it after an exception.
        const Cycle cycle = repeating(measureStep, measureStep);
        // Without a pending write, the cycle starts with the request under test itself. With one,
        // it starts by polling, and the write is queued below.
        QVERIFY(link().runner().run(cycle, {writePending ? measureStep : request, 0}));
        // Failures before: an exception neither adds nor resets. A write asked for goes after the
        // poll's answer (a time-out would end its pending state, as any failure of the cycle does).
        const int failures = writePending ? 0 : 3;
        // Three time-outs, each with a resend, leave StepRetry at 3, which the exception must
        // leave unchanged.
        for (int i = 0; i < failures; ++i) {
            QVERIFY(rig->waitAnsw()->fire());
            QVERIFY(rig->setAuto()->fire());
        }
        if (writePending) {
            link().runner().queueWrite(writeStep);
            // The poll is answered with measuredAnswer's data. Its dispatch record is dropped, so
            // the final check sees only what the exception did.
            rig->port.receive(readAnswer(1, measuredAnswer().mid(3, 124)));
            dispatched.clear();
            // The tick sends the queued write. It stays pending until its own answer or failure.
            QVERIFY(rig->setAuto()->fire());
            QVERIFY(link().runner().WritePending());
        }
        // Either way, the request under test is now the one on the line.
        QCOMPARE(link().outstanding(), request);
        // Clears what the setup produced, so the checks below count only the exception.
        rig->messages.shown.clear();
        rig->observer.events.clear();
        rig->observer.statuses.clear();

        rig->port.receive(answer.left(firstPiece));
        // When the first piece is shorter than the frame, the link must still be waiting before
        // the rest arrives.
        if (firstPiece < answer.size()) {
            QVERIFY(link().WaitAnsw());
            rig->port.receive(answer.mid(firstPiece));
        }
        QVERIFY(dispatched.isEmpty());
        // An exception is never dispatched. A box appears only for the codes whose row has a text.
        QCOMPARE(rig->messages.shown, text.isEmpty() ? QStringList() : QStringList{text});
        QVERIFY(!link().WaitAnsw());
        QVERIFY(!rig->waitAnsw()->isActive());
        QVERIFY(link().runner().StepInquiry());
        // After an exception to a queued write, the write stays the step to try again. Otherwise
        // afterException sets measureStep. WritePending is cleared in both cases.
        QCOMPARE(*link().runner().StepInquiry(), writePending ? writeStep : measureStep);
        QVERIFY(!link().runner().WritePending());
        QCOMPARE(int(link().runner().StepRetry()), failures);
        QCOMPARE(rig->observer.count("exceptionAnswer"), 1);
        QCOMPARE(rig->observer.count("succeeded"), 0);
        QCOMPARE(rig->observer.count("crcFailed"), 0);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(int(link().statistics().CntStray), 0);
        // Skipped for pending-write rows, whose poll answer before the exception already set an
        // answer time.
        if (!writePending)
            QCOMPARE(link().statistics().LastAnswSec, -1); // no answer time for an exception
        QVERIFY(!rig->observer.statuses.contains(kSuccess));
        QVERIFY(rig->port.input.isEmpty());
    }

    // The same exception to every poll: one box, then the status bar, until an answer comes.
    void repeatedExceptionIsBoxedOnce()
    {
        const QString text = QStringLiteral("Адрес данных указанный в запросе недоступен");
        // Three polls, each answered by the same exception.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(link().send(measuredRead()));
            rig->port.receive(hexBytes("018302C0F1"));
        }
        // One box. The status texts get the text twice, with two leading spaces, while observers
        // hear all three exceptions.
        QCOMPARE(rig->messages.shown, QStringList{text});
        QCOMPARE(rig->observer.statuses.count(QStringLiteral("  ") + text), 2);
        QCOMPARE(rig->observer.count("exceptionAnswer"), 3);
        // Another request's failure is its own; a good answer ends the run of failures.
        QVERIFY(link().send(measuredRead(RequestTag::Energy)));
        rig->port.receive(hexBytes("018302C0F1"));
        QVERIFY(link().send(measuredRead()));
        rig->port.receive(measuredAnswer());
        QVERIFY(link().send(measuredRead()));
        rig->port.receive(hexBytes("018302C0F1"));
        QCOMPARE(rig->messages.shown, (QStringList{text, text, text}));
    }

    // Answers that are not the outstanding request's: never dispatched, counted as stray, and the
    // request's own answer after them is still taken.
    void answerThatDoesNotBelongIsNotTaken_data()
    {
        // Each row gives: the request, an answer that does not match it, and then its own answer.
        QTest::addColumn<TInquiry>("request");
        QTest::addColumn<QByteArray>("stray");
        QTest::addColumn<QByteArray>("own");
        const TInquiry read = ReadRequest(5, 528, 1, RequestTag::SchemeRead);
        const QByteArray readOwn = readAnswer(5, hexBytes("0001"));
        // Each stray differs from the own answer only in what its row name says.
        QTest::newRow("another logical number") << read << readAnswer(6, hexBytes("0001")) << readOwn;
        QTest::newRow("another function") << read << withCrc(hexBytes("0504020001")) << readOwn;
        QTest::newRow("function 0x80") << read << withCrc(hexBytes("058002")) << readOwn;
        QTest::newRow("another function's exception") << read << withCrc(hexBytes("058602")) << readOwn;
        // Four data bytes do not fit a one-register read, even though the frame itself is whole.
        QTest::newRow("a read of another length") << read << readAnswer(5, hexBytes("00010002")) << readOwn;
        // The 124-byte measured answer sent from logical number 5, the address of the outstanding
        // read.
        QTest::newRow("an earlier measured-values answer")
            << read << readAnswer(5, measuredAnswer().mid(3, 124)) << readOwn;
        const TInquiry word = WordWrite(5, 0x204, 7, RequestTag::WordWrite);
        QTest::newRow("a write echo of another register")
            << word << withCrc(hexBytes("050602060007")) << withCrc(hexBytes("050602040007"));
        const TInquiry list = ListWrite(5, 0x400, kListValues, RequestTag::ListWrite);
        QTest::newRow("a list echo of another count")
            << list << withCrc(hexBytes("051004000006")) << withCrc(hexBytes("051004000003"));
        QTest::newRow("a list echo of another register")
            << list << withCrc(hexBytes("051004020003")) << withCrc(hexBytes("051004000003"));
        const TInquiry file = FileRead(5, 0, 0, 1, RequestTag::Profile3min);
        // Two records answering a one-record request is stray.
        // shortAnswerIsJudgedByItsOwnByteCount shows that fewer records than asked are taken.
        QTest::newRow("a file answer longer than asked") << file << fileAnswer(5, 2) << fileAnswer(5, 1);
    }
    void answerThatDoesNotBelongIsNotTaken()
    {
        QFETCH(TInquiry, request);
        QFETCH(QByteArray, stray);
        QFETCH(QByteArray, own);
        QList<LineEvent> seen;
        // Collects every lineEvent, so the last one can be checked to be Stray and to carry the
        // stray bytes.
        QObject::connect(&link(), &Link::lineEvent, [&seen](const LineEvent &e) { seen << e; });
        QVERIFY(link().send(request));
        // Not dispatched, and the wait and its time-out go on. One stray is counted, with no CRC
        // error, no crcPassed and no box.
        rig->port.receive(stray);
        QVERIFY(dispatched.isEmpty());
        QVERIFY(link().WaitAnsw());
        QVERIFY(rig->waitAnsw()->isActive());
        QCOMPARE(int(link().statistics().CntStray), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(rig->observer.count("crcPassed"), 0);
        QVERIFY(rig->messages.shown.isEmpty());
        QCOMPARE(seen.last().kind, LineEvent::Kind::Stray);
        QCOMPARE(seen.last().bytes, stray);

        // The own answer is still taken, and CntStray stays at 1.
        rig->port.receive(own);
        QCOMPARE(dispatched, QList<QByteArray>{own});
        QCOMPARE(dispatchedTags, QList<RequestTag>{request.Tag});
        QVERIFY(!link().WaitAnsw());
        QCOMPARE(int(link().statistics().CntStray), 1);
    }

    // A stray answer and the own one in one piece: both are seen, the own one taken.
    void strayAndOwnAnswerInOnePiece()
    {
        QVERIFY(link().send(ReadRequest(5, 528, 1, RequestTag::SchemeRead)));
        // Both frames come in one arrival. The stray frame from number 6 is counted, and the own
        // frame after it is dispatched.
        rig->port.receive(readAnswer(6, hexBytes("0009")) + readAnswer(5, hexBytes("0001")));
        QCOMPARE(dispatched, QList<QByteArray>{readAnswer(5, hexBytes("0001"))});
        QCOMPARE(int(link().statistics().CntStray), 1);
    }

    // An instrument slower than the time-out: its late answer arrives during the next exchange and
    // is not taken for the next request's; the next request's own answer is.
    void lateAnswerToATimedOutRequestIsNotTaken()
    {
        // The clock read gets no answer in time, and the measured read follows it.
        QVERIFY(link().send(ReadRequest(1, 2304, 7, RequestTag::Clock)));
        QVERIFY(rig->waitAnsw()->fire());
        QVERIFY(link().send(measuredRead()));
        QByteArray clock;
        // 14 data bytes, the size of a 7-register answer, against the 124 the measured read
        // expects.
        for (int i = 0; i < 14; ++i)
            clock.append(char(i + 1));
        // Not dispatched, and the link keeps waiting for its own answer.
        rig->port.receive(readAnswer(1, clock)); // the clock's answer, 3.5 s late
        QVERIFY(dispatched.isEmpty());
        QVERIFY(link().WaitAnsw());
        // The own answer is taken under Measure; the late one counts as one stray.
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched, QList<QByteArray>{measuredAnswer()});
        QCOMPARE(dispatchedTags, QList<RequestTag>{RequestTag::Measure});
        QCOMPARE(int(link().statistics().CntStray), 1);
    }

    // A whole frame is complete by its own byte count: a short well-formed answer is judged at once
    // instead of waiting for bytes that never come.
    void shortAnswerIsJudgedByItsOwnByteCount()
    {
        QVERIFY(link().send(measuredRead()));
        // Nine bytes make a whole read answer, but not one of 62 registers. It is judged stray at
        // once and the port is emptied, with no wait for 129 bytes.
        rig->port.receive(readAnswer(1, hexBytes("00010002")));
        QCOMPARE(int(link().statistics().CntStray), 1);
        QVERIFY(rig->port.input.isEmpty());
        // A profile with fewer records than asked for is an answer.
        QVERIFY(rig->waitAnsw()->fire());
        QVERIFY(link().send(FileRead(1, 0, 0, 10, RequestTag::Profile3min)));
        // Three records where ten were asked: the shorter answer is dispatched as it came.
        rig->port.receive(fileAnswer(1, 3));
        QCOMPARE(dispatched, QList<QByteArray>{fileAnswer(1, 3)});
    }

    // Bytes after a whole answer are dropped, not counted against it.
    void trailingBytesAreDropped()
    {
        QVERIFY(link().send(WordWrite(1, 0x204, 0x11, RequestTag::WordWrite)));
        // The 8-byte echo followed by three extra bytes. Only the echo is dispatched, and no CRC
        // error is counted.
        rig->port.receive(hexBytes("01060204001109BF5A5A5A"));
        QCOMPARE(dispatched, QList<QByteArray>{hexBytes("01060204001109BF")});
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QVERIFY(link().send(measuredRead())); // the next send drops what is left
        QVERIFY(rig->port.input.isEmpty());
        rig->port.receive(measuredAnswer());
        // After the leftovers are dropped, the next answer is dispatched cleanly.
        QCOMPARE(dispatched.size(), 2);
    }

    // The pieces of one spoilt answer count as one CRC error.
    void spoiltAnswerCountsOnce()
    {
        QVERIFY(link().send(measuredRead()));
        QByteArray bad = measuredAnswer();
        // Flips one bit of byte 40, inside the data, so the checksum no longer matches.
        bad[40] = char(bad[40] ^ 0x10);
        // The first arrival: 60 bytes of the spoilt answer, then five filler bytes.
        rig->port.receive(bad.left(60) + QByteArray(5, '\x03'));
        // Two more arrivals of the spoilt answer. CntErrCRC stays 1 and crcFailed fires only once.
        rig->port.receive(bad);
        rig->port.receive(bad);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QCOMPARE(rig->observer.count("crcFailed"), 1);
        // The request is still outstanding, so the time-out also counts it as missing.
        QVERIFY(rig->waitAnsw()->fire());
        QCOMPARE(int(link().statistics().CntNoAnsw), 1);
    }

    // Counters last: an hour of polling at the line's pace does not bring them back to 0.
    void countersDoNotWrap()
    {
        // 70000 exceeds 65535, so a 16-bit counter would read 4464 here. Each send and time-out
        // pair is one whole exchange, and the results go unchecked.
        for (int i = 0; i < 70000; ++i) {
            link().send(measuredRead());
            // Calls the time-out handler directly. It ends the exchange, so the next send is
            // accepted.
            link().TimerWaitAnswTimer();
        }
        QCOMPARE(int(link().statistics().CntAllEnquiry), 70000);
        QCOMPARE(int(link().statistics().CntNoAnsw), 70000);
    }

    void badCrc_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<bool>("inACycle");
        QByteArray corrupted = hexBytes("01060204001109BF");
        // Changes byte 5, a data byte, so the echo fails the checksum.
        corrupted[5] = char(0x12);
        QTest::newRow("corrupted write echo") << corrupted << false;
        QTest::newRow("corrupted, a cycle's write") << corrupted << true;
        // The right checksum bytes in the wrong order must fail too.
        QTest::newRow("CRC bytes swapped") << hexBytes("010602040011BF09") << false;
    }
    void badCrc()
    {
        QFETCH(QByteArray, answer);
        QFETCH(bool, inACycle);
        // In a cycle every failure counts: the CRC error makes 1 and the later time-out 2. Outside
        // a cycle StepRetry stays 0.
        const int retries = inACycle ? 1 : 0;
        const TInquiry write = WordWrite(1, 0x204, 0x11, RequestTag::WordWrite);
        const Cycle cycle = repeating(write);
        if (inACycle)
            QVERIFY(link().runner().run(cycle, {write, 0}));
        else
            QVERIFY(link().send(write));

        // The bad echo counts one CRC error and is not dispatched, and no box opens. The request
        // stays outstanding with its time-out running, and one CRC status text is set.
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
        QVERIFY(link().send(measuredRead()));
        QByteArray bad = measuredAnswer();
        bad[40] = char(bad[40] ^ 0x10);
        rig->port.receive(bad);
        // The good repeat is dispatched once and ends the wait. The spoilt arrival before it left
        // one CRC error.
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QVERIFY(!link().WaitAnsw());
    }

    void lateBytesAreNotRead()
    {
        // Nothing is outstanding: 129 bytes arrive and stay in the port unread, and no event or
        // counter changes.
        rig->port.receive(measuredAnswer());
        QCOMPARE(rig->port.input.size(), 129);
        QCOMPARE(rig->port.reads, 0);
        QVERIFY(dispatched.isEmpty());
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(int(link().statistics().CntNoAnsw), 0);
        QVERIFY(rig->observer.events.isEmpty());

        // Not after a finished exchange either.
        QVERIFY(link().send(measuredRead()));
        // Clears the input, leaving only the bytes of the two arrivals below.
        rig->port.input.clear();
        rig->port.receive(measuredAnswer());
        // The second answer comes with nothing outstanding, so it stays in the input: 129 bytes,
        // never read.
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(rig->port.input.size(), 129);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
    }

    // Bytes left on the line from before (an earlier run, another device) are dropped before a send,
    // so they cannot spoil its answer.
    void leftoverBytesAreDroppedBeforeASend()
    {
        // Two bytes left over from before. The send drops them, so the answer after it is read
        // alone, as 129 bytes.
        rig->port.receive(hexBytes("0103"));
        QVERIFY(link().send(measuredRead()));
        QVERIFY(rig->port.input.isEmpty());
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched, QList<QByteArray>{measuredAnswer()});
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(link().RxCount(), std::size_t(129));
    }

    void answerTime_data()
    {
        // Each row gives: the time the answer takes, the maximum set by an earlier answer, the
        // seconds and milliseconds shown, and the maximum afterwards.
        QTest::addColumn<int>("elapsed");
        QTest::addColumn<int>("maxBefore");
        QTest::addColumn<int>("seconds");
        QTest::addColumn<int>("millis");
        QTest::addColumn<int>("maxAfter");
        // 1020 ms is shown as 1 s and 20 ms. The maximum rises from 500 to the whole 1020.
        QTest::newRow("1 s 20 ms raises 500 to the whole time") << 1020 << 500 << 1 << 20 << 1020;
        QTest::newRow("250 ms raises 100") << 250 << 100 << 0 << 250 << 250;
        QTest::newRow("equal stays") << 300 << 300 << 0 << 300 << 300;
        QTest::newRow("shorter keeps the maximum") << 120 << 900 << 0 << 120 << 900;
        // 61005 ms is 61 s 5 ms. The shown seconds keep 61 mod 60 = 1, while MaxAnswMs keeps all
        // 61005.
        QTest::newRow("minutes drop out of the shown time, not of the maximum") << 61005 << 0 << 1 << 5 << 61005;
        // 70000 ms is 70 s; 70 mod 60 gives 10 s and 0 ms shown.
        QTest::newRow("a 70 s answer, 70 s") << 70000 << 0 << 10 << 0 << 70000;
    }
    void answerTime()
    {
        QFETCH(int, elapsed);
        QFETCH(int, maxBefore);
        QFETCH(int, seconds);
        QFETCH(int, millis);
        QFETCH(int, maxAfter);
        // A first exchange lasting maxBefore ms sets the maximum that the second exchange must
        // raise or keep.
        if (maxBefore > 0) { // an earlier answer set the maximum
            QVERIFY(link().send(measuredRead()));
            rig->clock.advance(maxBefore);
            rig->port.receive(measuredAnswer());
            QCOMPARE(int(link().statistics().MaxAnswMs), maxBefore);
        }
        QVERIFY(link().send(measuredRead()));
        // The clock moves only between send and answer, so the measured time is exactly elapsed.
        rig->clock.advance(elapsed);
        rig->port.receive(measuredAnswer());
        QCOMPARE(link().statistics().LastAnswSec, seconds);
        QCOMPARE(link().statistics().LastAnswMs, millis);
        QCOMPARE(int(link().statistics().MaxAnswMs), maxAfter);
    }

    void buttonStatClear()
    {
        // The unanswered read sets CntNoAnsw. The 129 bytes of 0x01 below fail the checksum, and
        // the answer 1020 ms after the send sets the maximum and the shown time.
        QVERIFY(link().send(measuredRead())); // unanswered
        QVERIFY(rig->waitAnsw()->fire());
        QVERIFY(link().send(measuredRead())); // a spoilt answer, then a good one after 1 s 20 ms
        rig->port.receive(QByteArray(129, '\x01'));
        rig->clock.advance(1020);
        rig->port.receive(measuredAnswer());
        const LinkStatistics &stats = link().statistics();
        QVERIFY(stats.CntNoAnsw && stats.CntErrCRC && stats.CntAllEnquiry && stats.MaxAnswMs);
        rig->observer.events.clear();
        // The counters and the maximum go to 0, the shown 1 s 20 ms stays, and statisticsChanged
        // fires once.
        link().ButtonStatClear();
        QCOMPARE(int(link().statistics().CntNoAnsw), 0);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        QCOMPARE(int(link().statistics().CntAllEnquiry), 0);
        QCOMPARE(int(link().statistics().MaxAnswMs), 0);
        QCOMPARE(link().statistics().LastAnswSec, 1); // the shown answer time stays
        QCOMPARE(link().statistics().LastAnswMs, 20);
        QCOMPARE(rig->observer.count("statisticsChanged"), 1);
    }

    // A flood after an answer: the answer is taken, the flood is never read and goes with the next send.
    void floodAfterAnAnswerIsNotRead()
    {
        QVERIFY(link().send(measuredRead()));
        // The measured answer, followed by filler until 5000 bytes are waiting.
        QByteArray flood = measuredAnswer();
        while (flood.size() < 5000)
            flood.append(char(flood.size()));
        rig->port.receive(flood);
        // However much is waiting, no single read may exceed kRxBufferSize.
        QVERIFY(rig->port.largestRead <= int(kRxBufferSize));
        // Only the 129 bytes of the answer are taken and dispatched, with no CRC error.
        QCOMPARE(link().RxCount(), std::size_t(129));
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 0);
        // The next send drops the rest of the flood, leaving the port empty.
        QVERIFY(link().send(measuredRead()));
        QVERIFY(rig->port.input.isEmpty());
    }

    // An event whose count is older than the bytes now waiting: only what was read is the answer.
    void staleCountReadsOnlyWhatIsThere()
    {
        QVERIFY(link().send(measuredRead()));
        // A first 129-byte exchange, so the link has already seen a read of that size.
        rig->port.receive(measuredAnswer());
        QVERIFY(link().send(ReadRequest(1, 528, 1, RequestTag::SchemeRead)));
        // Seven bytes waiting, placed straight into the input rather than through receive.
        rig->port.input = readAnswer(1, hexBytes("0002"));
        // The announced count is 129, the previous answer's size, while only 7 bytes are there.
        // RxCount 7 shows the link read what was present, and that answer is dispatched.
        rig->port.announce(129);
        QCOMPARE(link().RxCount(), std::size_t(7));
        QCOMPARE(dispatched.size(), 2);
        QCOMPARE(dispatched[1], readAnswer(1, hexBytes("0002")));
    }

    void readFailureIsReported()
    {
        QVERIFY(link().send(measuredRead()));
        // From here every read of the port fails.
        rig->port.failRead = true;
        rig->port.receive(measuredAnswer());
        // The failed read opens the receive-error box.
        QCOMPARE(rig->messages.shown.value(0), kReceiveError);
        QVERIFY(dispatched.isEmpty()); // an empty buffer does not pass the CRC check
        // The failed read counts as one CRC error.
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
    }

    void wakesOnlyWhenAnAnswerCanBeComplete_data()
    {
        // Each row gives: the bytes already received, and the read threshold the link should then
        // set on the port.
        QTest::addColumn<QByteArray>("piece");
        QTest::addColumn<int>("threshold");
        // Nothing yet: five bytes, the shortest whole frame, an exception answer.
        QTest::newRow("nothing yet: five bytes make an exception") << QByteArray() << 5;
        // One byte in hand: 5 - 1 = 4 more.
        QTest::newRow("one byte: still five") << hexBytes("01") << 4;
        // A byte count of 0x7c is 124 data bytes, so the whole frame is 3 + 124 + 2 = 129 bytes,
        // and 129 - 3 = 126 are still to come.
        QTest::newRow("a read answer: the rest of it") << hexBytes("01037c") << 126;
        // The exception function byte is in, so the frame is five bytes, and 5 - 2 = 3 remain.
        QTest::newRow("an exception: the rest of five") << hexBytes("0183") << 3;
    }
    void wakesOnlyWhenAnAnswerCanBeComplete()
    {
        QFETCH(QByteArray, piece);
        QFETCH(int, threshold);
        QVERIFY(link().send(measuredRead()));
        if (!piece.isEmpty())
            rig->port.receive(piece);
        QCOMPARE(rig->port.readThreshold, threshold);
        // The rest either completes the exception after its first two bytes, or completes the
        // measured answer from where the piece ended. Exactly one outcome follows: one dispatch or
        // one exception.
        rig->port.receive(piece.startsWith(hexBytes("0183")) ? withCrc(hexBytes("018302")).mid(2)
                                                             : measuredAnswer().mid(int(piece.size())));
        QVERIFY(!link().WaitAnsw());
        QCOMPARE(dispatched.size() + rig->observer.count("exceptionAnswer"), 1);
    }

    void readFailureNeverReplaysThePreviousAnswer()
    {
        QVERIFY(link().send(measuredRead()));
        // The first answer leaves 129 bytes in the link's buffer, the same length the second
        // answer will claim.
        rig->port.receive(measuredAnswer());
        QCOMPARE(dispatched.size(), 1);
        QVERIFY(link().send(measuredRead()));
        rig->port.failRead = true;
        // The failed read must not hand over the old buffer: still one dispatch, one CRC error,
        // and the wait goes on.
        rig->port.receive(measuredAnswer()); // same length as the answer still in the buffer
        QCOMPARE(dispatched.size(), 1);
        QCOMPARE(int(link().statistics().CntErrCRC), 1);
        QVERIFY(link().WaitAnsw());
    }

    // ---- runner --------------------------------------------------------------------------------

    void runnerTick_data()
    {
        // Each row gives: the step, the function byte expected in the frame, the frame length,
        // whether runnerSent reports a write, and whether the tick keeps running.
        QTest::addColumn<TInquiry>("step");
        QTest::addColumn<int>("function");
        QTest::addColumn<int>("length");
        QTest::addColumn<bool>("write");
        QTest::addColumn<bool>("keepsRunning");
        // One float is a 13-byte frame, a three-value list 15 bytes, and single writes and reads 8
        // bytes each.
        QTest::newRow("calibration value, float write")
            << FloatWrite(3, 0x700, 1.f, RequestTag::CalibValue) << 0x10 << 13 << true << true;
        QTest::newRow("output value, float write")
            << FloatWrite(3, 0x780, 4.f, RequestTag::CurrEnter) << 0x10 << 13 << true << true;
        QTest::newRow("list write") << ListWrite(3, 0x400, kListValues, RequestTag::ListWrite16) << 0x10 << 15 << true
                                    << true;
        QTest::newRow("output limit, write06")
            << WordWrite(3, 766, 1, RequestTag::CurrLimit) << 0x06 << 8 << true << true;
        QTest::newRow("output adjustment, write06")
            << WordWrite(3, 642, 1, RequestTag::CurrAdjust) << 0x06 << 8 << true << true;
        QTest::newRow("calibration command, write06")
            << WordWrite(3, 767, 0, RequestTag::CalibCmd) << 0x06 << 8 << true << true;
        QTest::newRow("calibration values, read")
            << ReadRequest(3, 0, 62, RequestTag::CalibMeasure) << 0x03 << 8 << false << true;
        QTest::newRow("scheme, read") << ReadRequest(3, 528, 1, RequestTag::SchemeStart) << 0x03 << 8 << false << true;
        QTest::newRow("output poll, read")
            << ReadRequest(3, 532, 1, RequestTag::CurrPoll) << 0x03 << 8 << false << true;
    }
    void runnerTick()
    {
        QFETCH(TInquiry, step);
        QFETCH(int, function);
        QFETCH(int, length);
        QFETCH(bool, write);
        QFETCH(bool, keepsRunning);
        const Cycle cycle = repeating(step);
        // The first step comes with a 2000 ms pause. Nothing goes until the tick, whose interval
        // is that pause.
        QVERIFY(link().runner().run(cycle, {step, 2000}));
        QCOMPARE(rig->setAuto()->interval(), 2000);

        // The tick sends the step. The frame is checked by length, logical number 3 and function
        // byte.
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->port.written.size(), 1);
        const QByteArray f = rig->port.written[0];
        QCOMPARE(f.size(), length);
        QCOMPARE(int(std::uint8_t(f[0])), 3);
        QCOMPARE(int(std::uint8_t(f[1])), function);
        QCOMPARE(link().outstanding(), step);
        // After the pause the tick returns to the runner's 1000 ms pace and keeps running.
        QCOMPARE(rig->setAuto()->interval(), 1000);
        QCOMPARE(rig->setAuto()->isActive(), keepsRunning);
        QCOMPARE(rig->observer.events.filter("runnerSent"),
                 QStringList{write ? QStringLiteral("runnerSent write") : QStringLiteral("runnerSent read")});
    }

    // An instrument slower than the runner's tick: the tick waits for the outstanding answer instead
    // of sending again, so no answer is taken for another request.
    void runnerWaitsForTheOutstandingAnswer()
    {
        // After any answer the cycle moves to a ratio read. The first step is SchemeStart.
        const Cycle cycle = repeating(ReadRequest(1, 2048, 8, RequestTag::RatioRead));
        QVERIFY(link().runner().run(cycle, {ReadRequest(1, 528, 1, RequestTag::SchemeStart), 0}));
        QCOMPARE(rig->port.written.size(), 1);
        // A second passes and two ticks fire with the answer still out: nothing more is written
        // and only one runnerSent is seen.
        rig->clock.advance(1000);
        QVERIFY(rig->setAuto()->fire()); // 1.5 s instrument: nothing back yet
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->port.written.size(), 1);
        QCOMPARE(rig->observer.events.filter("runnerSent").size(), 1);
        // The late answer goes to SchemeStart. Only the next tick sends RatioRead.
        rig->port.receive(readAnswer(1, hexBytes("0001")));
        QCOMPARE(dispatchedTags, QList<RequestTag>{RequestTag::SchemeStart});
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->port.written.size(), 2);
        QCOMPARE(link().SentTag(), RequestTag::RatioRead);
    }

    // The runner's lamps are set before its send, so a send the port refuses leaves them lit.
    void runnerLampsComeBeforeTheSend()
    {
        const TInquiry measure = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        const Cycle cycle = repeating(measure);
        // Without a pause given, the first step waits for the tick. The events list holds only
        // what the tick did, so the port failure set below meets the runner's own send.
        QVERIFY(link().runner().run(cycle, {measure}));
        rig->port.failOpen = true;
        QVERIFY(rig->setAuto()->fire());
        // runnerSent comes before portFailed.
        QCOMPARE(rig->observer.events, (QStringList{"runnerSent read", "portFailed"}));
    }

    void runnerWithoutStepSendsNothing()
    {
        // A pause and a start set by hand, as a tick left running with no cycle would have.
        rig->setAuto()->setInterval(2000); // a tick left over, with no cycle running
        rig->setAuto()->start();
        // The tick writes nothing and falls back to the 1000 ms pace.
        QVERIFY(rig->setAuto()->fire());
        QVERIFY(rig->port.written.isEmpty());
        QCOMPARE(rig->setAuto()->interval(), 1000);
    }

    void runnerGivesUpAfterTenFailures_data()
    {
        QTest::addColumn<bool>("byCrc");
        QTest::addColumn<int>("exchanges");
        QTest::newRow("ten time-outs") << false << 10;
        // A spoilt answer leaves its request outstanding until the time-out: two failures.
        QTest::newRow("five spoilt answers") << true << 5;
    }
    void runnerGivesUpAfterTenFailures()
    {
        QFETCH(bool, byCrc);
        QFETCH(int, exchanges);
        const TInquiry measure = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        const Cycle cycle = repeating(measure);
        QVERIFY(link().runner().run(cycle, {measure}));
        // Each round: a tick sends, a spoilt answer arrives when byCrc, then the time-out fires.
        // The runner has not given up before the tenth failure.
        for (int i = 0; i < exchanges; ++i) {
            QVERIFY(rig->setAuto()->fire());
            QCOMPARE(rig->observer.count("runnerGaveUp"), 0);
            if (byCrc)
                rig->port.receive(QByteArray(129, '\x01'));
            QVERIFY(rig->waitAnsw()->fire());
        }
        // Ten failures are counted. The next tick gives up once and writes nothing more.
        QCOMPARE(int(link().runner().StepRetry()), 10);
        const auto sent = rig->port.written.size();
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->observer.count("runnerGaveUp"), 1);
        QCOMPARE(rig->port.written.size(), sent);
    }

    // ---- cycles --------------------------------------------------------------------------------

    // A chain of reads: the first step at once, each next one at the runner's tick after the answer
    // that chose it, then the end.
    void cycleRunsItsStepsInTurn()
    {
        QList<std::pair<const Cycle *, CycleEnd>> ends;
        // Records every cycleEnded with the cycle's address and how it ended.
        QObject::connect(&link(), &Link::cycleEnded, [&ends](const Cycle *c, CycleEnd how) { ends.append({c, how}); });
        Cycle chain;
        // After SchemeRead comes CurrMethod at the same logical number; any other answer returns
        // nothing and ends the chain.
        chain.next = [](const TInquiry &done) -> std::optional<CycleStep> {
            if (done.Tag == RequestTag::SchemeRead)
                return CycleStep{ReadRequest(done.Addr, 546, 1, RequestTag::CurrMethod)};
            return std::nullopt;
        };
        // A zero pause sends the first step at once, and runs() reports this chain running.
        QVERIFY(link().runner().run(chain, {ReadRequest(7, 528, 1, RequestTag::SchemeRead), 0}));
        QVERIFY(link().runner().runs(chain));
        QCOMPARE(rig->port.written.size(), 1); // at once
        QVERIFY(rig->setAuto()->fire());       // the answer is not in: nothing more goes
        QCOMPARE(rig->port.written.size(), 1);
        // The answer chooses the next step, but it waits for the next tick.
        rig->port.receive(readAnswer(7, hexBytes("0001")));
        QCOMPARE(rig->port.written.size(), 1);
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(rig->port.written.size(), 2);
        QCOMPARE(link().outstanding(), ReadRequest(7, 546, 1, RequestTag::CurrMethod));
        // CurrMethod's answer chooses nothing: the runner stops, the tick goes off, and one
        // Finished end names this chain.
        rig->port.receive(readAnswer(7, hexBytes("0002")));
        QCOMPARE(dispatchedTags, (QList<RequestTag>{RequestTag::SchemeRead, RequestTag::CurrMethod}));
        QVERIFY(!link().runner().isRunning());
        QVERIFY(!rig->setAuto()->isActive());
        QCOMPARE(ends.size(), 1);
        QCOMPARE(ends[0].first, &chain);
        QCOMPARE(ends[0].second, CycleEnd::Finished);
    }

    // A write asked for while a step is out goes next, in place of the step the answer chose; its
    // answer goes to the cycle like any other.
    void queuedWriteGoesBeforeTheNextStep()
    {
        const TInquiry measure = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        const TInquiry write = FloatWrite(1, 1792, 230.f, RequestTag::CalibValue);
        QList<RequestTag> asked;
        Cycle cycle;
        // Records the tag of each answered request and always returns the measure step.
        cycle.next = [&](const TInquiry &done) -> std::optional<CycleStep> {
            asked << done.Tag;
            return CycleStep{measure};
        };
        QVERIFY(link().runner().run(cycle, {measure, 0}));
        // Queued while the poll is out. It stays pending until the write's own answer.
        link().runner().queueWrite(write);
        QVERIFY(link().runner().WritePending());
        rig->port.receive(measuredAnswer());
        // The tick sends the write, not the measure step the poll's answer chose.
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(link().outstanding(), write);
        // The write's echo clears WritePending and reaches next like any answer, so asked ends
        // with CalibValue.
        rig->port.receive(withCrc(hexBytes("011007000002")));
        QVERIFY(!link().runner().WritePending());
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(link().outstanding(), measure);
        QCOMPARE(asked, (QList<RequestTag>{RequestTag::CalibMeasure, RequestTag::CalibValue}));
    }

    void exceptionInACycle_data()
    {
        QTest::addColumn<bool>("withFallback");
        QTest::addColumn<bool>("writePending");
        QTest::newRow("no fallback: the cycle ends") << false << false;
        QTest::newRow("back to measuring") << true << false;
        QTest::newRow("a write that met an exception is tried again") << true << true;
    }
    void exceptionInACycle()
    {
        QFETCH(bool, withFallback);
        QFETCH(bool, writePending);
        const TInquiry measure = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        const TInquiry write = WordWrite(1, 640, 3, RequestTag::CalibCmd);
        Cycle cycle;
        // next always returns the measure step. afterException is set only for the fallback rows.
        cycle.next = [&](const TInquiry &) { return std::optional<CycleStep>(CycleStep{measure}); };
        if (withFallback)
            cycle.afterException = [&](const TInquiry &) { return std::optional<CycleStep>(CycleStep{measure}); };
        // Without a pending write, the write is the first step and meets the exception directly.
        QVERIFY(link().runner().run(cycle, {writePending ? measure : write, 0}));
        if (writePending) {
            rig->port.receive(measuredAnswer());
            link().runner().queueWrite(write);
            QVERIFY(rig->setAuto()->fire());
        }
        // The exception answer. Without afterException the runner stops; with it, the cycle keeps
        // running.
        rig->port.receive(withCrc(hexBytes("018602")));
        QCOMPARE(link().runner().isRunning(), withFallback);
        if (!withFallback)
            return;
        // WritePending is cleared. The next tick sends the write again if it was queued, and
        // measures otherwise.
        QVERIFY(!link().runner().WritePending());
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(link().outstanding(), writePending ? write : measure);
    }

    void cycleFailures_data()
    {
        QTest::addColumn<bool>("counts");
        QTest::addColumn<bool>("endsOnFailure");
        QTest::newRow("a reading chain waits on") << false << false;
        QTest::newRow("a cycle gives up after ten") << true << false;
        QTest::newRow("a start that is not answered ends the cycle") << true << true;
    }
    void cycleFailures()
    {
        QFETCH(bool, counts);
        QFETCH(bool, endsOnFailure);
        std::optional<CycleEnd> ended;
        // Keeps only the latest end, or none if the cycle is still running.
        QObject::connect(&link(), &Link::cycleEnded, [&ended](const Cycle *, CycleEnd how) { ended = how; });
        const TInquiry step = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);
        Cycle cycle;
        cycle.countsFailures = counts;
        // An afterFailure that returns no step ends the cycle at its first failure.
        if (endsOnFailure)
            cycle.afterFailure = [](const TInquiry &) { return std::optional<CycleStep>(); };
        QVERIFY(link().runner().run(cycle, {step, 0}));
        // Up to 12 rounds of time-out then tick, while the cycle runs. The tick's result is not
        // checked, since a round can end the cycle.
        for (int i = 0; i < 12 && link().runner().isRunning(); ++i) {
            QVERIFY(rig->waitAnsw()->fire());
            rig->setAuto()->fire();
        }
        if (endsOnFailure) {
            // Ending on failure: only the first send goes out, and the end is reported as
            // Finished.
            QCOMPARE(rig->port.written.size(), 1);
            QCOMPARE(ended, std::optional<CycleEnd>(CycleEnd::Finished));
        } else if (counts) {
            // The send from run plus nine resends. The tenth time-out brings StepRetry to ten, and
            // the next tick gives up instead of sending.
            QCOMPARE(rig->port.written.size(), 10); // the same step again after each time-out
            QCOMPARE(ended, std::optional<CycleEnd>(CycleEnd::GaveUp));
            QCOMPARE(rig->observer.count("runnerGaveUp"), 1);
        } else {
            QVERIFY(link().runner().isRunning());
            QCOMPARE(int(link().runner().StepRetry()), 0);
            // Not counting: the send from run plus twelve resends make 13, StepRetry stays 0, and
            // the cycle still runs.
            QCOMPARE(rig->port.written.size(), 13);
        }
    }

    // A step may ask for a pause from the answer that chose it (the instrument stores slowly).
    void stepAfterAPause()
    {
        Cycle cycle;
        // After the CurrAdjust echo comes CurrPoll with a 3000 ms pause; after anything else the
        // cycle ends.
        cycle.next = [](const TInquiry &done) -> std::optional<CycleStep> {
            if (done.Tag == RequestTag::CurrAdjust)
                return CycleStep{ReadRequest(1, 532, 1, RequestTag::CurrPoll), 3000};
            return std::nullopt;
        };
        QVERIFY(link().runner().run(cycle, {WordWrite(1, 766, 1, RequestTag::CurrAdjust), 0}));
        // The echo chooses the step and sets the tick interval to its pause.
        rig->port.receive(withCrc(hexBytes("010602FE0001")));
        QCOMPARE(rig->setAuto()->interval(), 3000);
        QVERIFY(rig->setAuto()->fire());
        QCOMPARE(link().SentTag(), RequestTag::CurrPoll);
        QCOMPARE(rig->setAuto()->interval(), 1000); // then the runner's own pace
    }

    // A first step that cannot go out leaves no cycle running.
    void cycleWhoseFirstStepFailsDoesNotRun()
    {
        Cycle cycle;
        // An empty cycle on a port that cannot open: run returns false, nothing is left running
        // and the tick stays off.
        rig->port.failOpen = true;
        QVERIFY(!link().runner().run(cycle, {ReadRequest(1, 528, 1, RequestTag::SchemeStart), 0}));
        QVERIFY(!link().runner().isRunning());
        QVERIFY(!rig->setAuto()->isActive());
    }

    void retryAfterAnswer_data()
    {
        QTest::addColumn<QByteArray>("answer");
        QTest::addColumn<int>("retry");
        QTest::newRow("good answer resets") << readAnswer(1, hexBytes("0001")) << 0;
        // An exception neither adds to the failure count nor resets it, so 9 stays 9.
        QTest::newRow("exception keeps") << hexBytes("018302C0F1") << 9;
    }
    void retryAfterAnswer()
    {
        QFETCH(QByteArray, answer);
        QFETCH(int, retry);
        const TInquiry scheme = ReadRequest(1, 528, 1, RequestTag::SchemeStart);
        const Cycle cycle = repeating(scheme, scheme);
        QVERIFY(link().runner().run(cycle, {scheme, 0}));
        // Nine time-outs with resends bring StepRetry to 9, one short of giving up.
        for (int i = 0; i < 9; ++i) {
            QVERIFY(rig->waitAnsw()->fire());
            QVERIFY(rig->setAuto()->fire());
        }
        rig->port.receive(answer);
        QCOMPARE(int(link().runner().StepRetry()), retry);
    }

    // ---- information channel -------------------------------------------------------------------

    void channelWaitsForAWindow()
    {
        link().setChannelListening(true);
        // One byte short of a window: nothing is read and no channel result is emitted.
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
        // Writes the frame at offset and cuts it where the stream ends, keeping the stream at
        // total bytes. For "at 300, cut short" only 426 - 300 = 126 bytes of the frame fit.
        if (offset >= 0)
            stream.replace(offset, std::min<int>(frame.size(), total - offset), frame.left(total - offset));
        // An exchange is open at the same time, to show the channel leaves it alone.
        QVERIFY(link().send(measuredRead()));
        link().setChannelListening(true);
        rig->port.receive(stream);
        // One channel result per arrival: the frame, or an empty array when none was found.
        QCOMPARE(rig->observer.channelFrames.size(), 1);
        QCOMPARE(rig->observer.channelFrames[0], found ? frame : QByteArray());
        // Every byte is consumed, and no single read exceeds the buffer.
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
        // Every offset in the window: the frame followed by a second, different frame, padded to a
        // full window.
        for (int offset = 0; offset < kChannelWindow; ++offset) {
            QByteArray stream(offset, '\x11');
            stream += frame + other;
            if (stream.size() < kChannelWindow)
                stream += QByteArray(kChannelWindow - stream.size(), '\x11');
            rig->observer.channelFrames.clear();
            rig->port.receive(stream);
            QCOMPARE(rig->observer.channelFrames.size(), 1);
            // The first frame is the one taken. QVERIFY2 names the failing offset.
            QVERIFY2(rig->observer.channelFrames[0] == frame, qPrintable(QString::number(offset)));
        }
        // A header cut by the window's end is not a header.
        for (int cut = 1; cut < 5; ++cut) {
            rig->observer.channelFrames.clear();
            // The header starts cut bytes before the window's end, so only that many of its bytes
            // lie inside the window.
            rig->port.receive(QByteArray(kChannelWindow - cut, '\x11') + frame.left(cut) + QByteArray(300, '\x11'));
            QCOMPARE(rig->observer.channelFrames, QList<QByteArray>{QByteArray()});
        }
    }

    void channelBadCrcIsNoFrame()
    {
        QByteArray frame = channelFrame('\x20');
        // Flips the lowest bit of byte 70, so the frame fails its checksum and the result is
        // empty.
        frame[70] = char(frame[70] ^ 1);
        link().setChannelListening(true);
        rig->port.receive(frame + QByteArray(300, '\x11'));
        QCOMPARE(rig->observer.channelFrames, QList<QByteArray>{QByteArray()});
    }

    void channelNeverShowsAnEarlierFrameAgain()
    {
        const QByteArray frame = channelFrame('\x20');
        link().setChannelListening(true);
        // Five arrivals: a whole frame, no header, a header with only 26 bytes of frame, plain
        // filler, and a read that fails. Only the first may yield the frame; the later ones must
        // not reuse bytes still held from it.
        rig->port.receive(frame + QByteArray(300, '\x11'));
        rig->port.receive(QByteArray(426, '\x11'));                  // no header
        rig->port.receive(QByteArray(400, '\x11') + frame.left(26)); // header, frame cut short
        rig->port.receive(QByteArray(430, '\x11'));
        rig->port.failRead = true;
        rig->port.receive(QByteArray(430, '\x11')); // nothing could be read
        QCOMPARE(rig->observer.channelFrames,
                 (QList<QByteArray>{frame, QByteArray(), QByteArray(), QByteArray(), QByteArray()}));
        // The failed read opens one receive-error box.
        QCOMPARE(rig->messages.shown, QStringList{kReceiveError});
    }
    // What a traffic monitor sees: every frame out and in, failures named, with the wall time.
    void lineTapSeesEveryExchange()
    {
        QList<LineEvent> seen;
        QObject::connect(&link(), &Link::lineEvent, [&seen](const LineEvent &e) { seen << e; });
        using Kind = LineEvent::Kind;

        QVERIFY(link().send(measuredRead()));
        QByteArray spoilt = measuredAnswer();
        // Flips one bit in byte 10. This arrival becomes a CrcError event carrying these spoilt
        // bytes.
        spoilt[10] = char(spoilt[10] ^ 1);
        rig->port.receive(spoilt);
        // Three seconds pass between the send and the time-out, the difference in wallMs checked
        // below.
        rig->clock.advance(3000);
        // The TimedOut event carries these leftover bytes.
        rig->port.input = hexBytes("0103"); // the start of an answer that never completes
        QVERIFY(rig->waitAnsw()->fire());

        QVERIFY(link().send(WordWrite(1, 0x204, 0x11, RequestTag::WordWrite)));
        // The exception answer is logged as an Answer event with the write's tag.
        rig->port.receive(withCrc(hexBytes("018602")));

        rig->port.failOpen = true;
        // The refused send logs PortFailed and no Sent event.
        QVERIFY(!link().send(measuredRead()));
        rig->port.failOpen = false;

        link().setChannelListening(true);
        const QByteArray frame = channelFrame('\x20');
        // The whole frame logs ChannelFrame. A window of filler then logs ChannelBad with all its
        // bytes.
        rig->port.receive(frame + QByteArray(300, '\x11'));
        rig->port.receive(QByteArray(kChannelWindow, '\x11'));

        // Eight events, in exactly this order.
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

// Runs the test class without a GUI application. The moc include follows because the Q_OBJECT
// class is declared in this file.
QTEST_GUILESS_MAIN(TestLinkEngine)
#include "tst_link_engine.moc"
