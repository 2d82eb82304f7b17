// The receive path under hostile traffic: for every request tag, random, cut, oversized,
// exception-shaped and CRC-valid random answers, in one piece or several, mixed with time-outs,
// runner ticks, stale receive events and the information channel. Seeded and repeatable:
// TAVRO_ROBUST_SEED and TAVRO_ROBUST_CASES override the defaults.
#include "answer_check.h"
#include "fakes.h"
#include "frame_util.h"
#include "link.h"

#include <QtTest>

#include <cmath>
#include <random>

using namespace tavro;
using namespace tavro::test;

namespace {

// Runs a Link built on a fake port, fake timers and a fake clock through many seeded random cases,
// and checks after every event that its signals and statistics agree with one another. Traffic
// draws every request, answer and split of an answer from one mt19937_64, so the seed fixes the
// whole run. Counting listens to the Link's signals, keeps tallies, and records the first broken
// rule. Each case sends a random request and feeds its answer in pieces, with time-outs, runner
// ticks, new cycles and channel toggles mixed in at random. checkCounters compares the tallies
// with link.statistics(), and the loop stops at the first failure, which is reported with its case
// index and seed.
const std::uint8_t kHeader[] = {0x55, 0xAA, 0x01, 0x80, 0x8E};

// Counts what the pages would be told, and stops the cycles when the runner gives up, as they do.
class Counting {
public:
    Link *link = nullptr;
    FakeTimer *waitAnsw = nullptr;
    // Only the first failure is kept, tagged with its case index, and the case loop stops once it
    // is set, so the report names the earliest broken rule and not its consequences.
    QString failure;
    int caseIndex = 0;
    // One tally per signal or outcome; checkCounters ties them together, for example nCrcPassed
    // must equal nExceptions plus nSucceeded.
    long nAnswers = 0, nCrcFailed = 0, nCrcPassed = 0, nExceptions = 0, nSucceeded = 0, nTimedOut = 0, nGaveUp = 0,
         nPortFailed = 0;
    long nCrcPieces = 0, nStray = 0;            // whole frames that failed the CRC, or did not belong
    long nCountedCrc = 0, nCountedTimedOut = 0; // of the exchanges that count in the statistics
    long nCountedSends = 0;
    QByteArray available;     // the bytes waiting when the current event was raised
    QList<QByteArray> frames; // good channel frames of the current event

    void fail(const QString &what)
    {
        if (failure.isEmpty())
            failure = QStringLiteral("case %1: %2").arg(caseIndex).arg(what);
    }
    // Every connection captures this and the Link pointer, so the Counting must stay alive for as
    // long as the Link can emit; timeout is the answer timer whose state is compared with
    // WaitAnsw.
    void attach(Link &l, FakeTimer *timeout)
    {
        link = &l;
        waitAnsw = timeout;
        QObject::connect(&l, &Link::answerComplete, [this] { ++nAnswers; });
        QObject::connect(&l, &Link::answerAccepted, [this] { crcPassed(); });
        QObject::connect(&l, &Link::exchangeEnded, [this](ExchangeOutcome outcome) { ended(outcome); });
        // The runner must already have stopped its cycle by the time it reports giving up.
        QObject::connect(&l, &Link::runnerGaveUp, [this] {
            ++nGaveUp;
            if (link->runner().isRunning())
                fail(QStringLiteral("a cycle still runs after the runner gave up"));
        });
        QObject::connect(&l, &Link::channelFrame, [this](const std::uint8_t *frame) { channelFrame(frame); });
        // Each whole frame that fails its CRC or belongs to no request is counted here; together
        // with nCrcPassed these must add up to nAnswers.
        QObject::connect(&l, &Link::lineEvent, [this](const LineEvent &e) {
            if (e.kind == LineEvent::Kind::CrcError)
                ++nCrcPieces;
            else if (e.kind == LineEvent::Kind::Stray)
                ++nStray;
        });
        // Only requests marked Counted are tallied, to mirror CntAllEnquiry; the port input must
        // be empty at every send, so leftovers of an earlier exchange cannot be read as this
        // request's answer.
        QObject::connect(&l, &Link::inquirySent, [this] {
            if (link->outstanding().Counted)
                ++nCountedSends;
            if (!static_cast<FakeSerialPort &>(link->port()).input.isEmpty())
                fail(QStringLiteral("bytes of earlier traffic left waiting for a new request's answer"));
        });
    }

private:
    // Runs on answerAccepted: by then the wait must be over and the time-out stopped, the receive
    // buffer must check (a CRC-16 over a frame that includes its own CRC gives 0), and CheckAnswer
    // must accept it for the outstanding request.
    void crcPassed()
    {
        ++nCrcPassed;
        if (link->WaitAnsw())
            fail(QStringLiteral("WaitAnsw still set after a good CRC"));
        if (waitAnsw->isActive())
            fail(QStringLiteral("time-out still running after a good CRC"));
        if (CalcCRC16(link->RxBuf(), link->RxCount()) != 0)
            fail(QStringLiteral("crcPassed for bytes that do not check"));
        if (CheckAnswer(link->outstanding(), link->RxBuf(), link->RxCount()) != AnswerFault::None)
            fail(QStringLiteral("an answer taken that does not belong to its request"));
    }
    // Reads outstanding() while the signal is being delivered, so the Counted flag is that of the
    // exchange just ended; only counted CRC errors and time-outs are compared with the statistics.
    void ended(ExchangeOutcome outcome)
    {
        switch (outcome) {
        case ExchangeOutcome::Answered:
            ++nSucceeded;
            break;
        case ExchangeOutcome::Exception:
            ++nExceptions;
            break;
        case ExchangeOutcome::CrcError:
            ++nCrcFailed;
            break;
        case ExchangeOutcome::TimedOut:
            ++nTimedOut;
            break;
        case ExchangeOutcome::PortFailed:
            ++nPortFailed;
            break;
        }
        if (link->outstanding().Counted && outcome == ExchangeOutcome::CrcError)
            ++nCountedCrc;
        if (link->outstanding().Counted && outcome == ExchangeOutcome::TimedOut)
            ++nCountedTimedOut;
    }
    // A null frame is skipped. A reported frame must start with kHeader, must check, and must be
    // found within the first kRxBufferSize bytes that were waiting when the event was raised; good
    // frames are kept in frames.
    void channelFrame(const std::uint8_t *frame)
    {
        if (!frame)
            return;
        const QByteArray f(reinterpret_cast<const char *>(frame), kChannelFrameLength);
        if (CalcCRC16(frame, kChannelFrameLength) != 0 ||
            !f.startsWith(QByteArray(reinterpret_cast<const char *>(kHeader), 5)))
            fail(QStringLiteral("a channel frame without its header or CRC"));
        if (!available.left(int(kRxBufferSize)).contains(f))
            fail(QStringLiteral("a channel frame that was not among the bytes read"));
        frames << f;
    }
};

// Every random choice of the run comes from this one generator, in call order, so adding or moving
// a draw changes every later case for the same seed.
class Traffic {
public:
    explicit Traffic(std::uint64_t seed) : rng_(seed) {}

    // Returns 0 to n-1, and 0 for n of 1 or less; below(10) takes the next draw modulo 10.
    int below(int n) { return n <= 1 ? 0 : int(rng_() % std::uint64_t(n)); }
    bool chance(int percent) { return below(100) < percent; }
    std::uint16_t word() { return std::uint16_t(rng_()); }

    QByteArray random(int n)
    {
        QByteArray out(n, Qt::Uninitialized);
        for (int i = 0; i < n; ++i)
            out[i] = char(rng_());
        return out;
    }

    // A frame that checks, of the given length (at least 2: the CRC itself).
    QByteArray checked(int length, bool exceptionAllowed)
    {
        // A length under 2 gives an empty body, so only the CRC is returned; checked(5, false)
        // draws 3 body bytes.
        QByteArray body = random(std::max(length, 2) - 2);
        // Clearing the top bit of the function byte keeps the frame from looking like an exception
        // answer, which sets 0x80 in that byte.
        if (body.size() > 1 && !exceptionAllowed)
            body[1] = char(body[1] & 0x7F);
        return withCrc(body);
    }

    QByteArray channelStream()
    {
        // The header, kChannelFrameLength - 7 random bytes and the 2-byte CRC make a frame of
        // exactly kChannelFrameLength bytes.
        QByteArray frame = bytes({0x55, 0xAA, 0x01, 0x80, 0x8E}) + random(kChannelFrameLength - 7);
        frame = withCrc(frame);
        // In one case in five a random byte is overwritten, which usually spoils the CRC; the
        // frame is then buried in up to 499 leading and 599 trailing random bytes, and in 15% of
        // cases it is cut at any point.
        if (chance(20))
            frame[below(frame.size())] = char(rng_());
        QByteArray stream = random(below(500)) + frame + random(below(600));
        if (chance(15))
            stream.truncate(below(stream.size() + 1));
        return stream;
    }

    // The answer the request asks for, as a sound instrument gives it (good CRC).
    QByteArray wellFormed(const TInquiry &request)
    {
        // Only the low byte of Addr goes into the answer as the slave.
        const int slave = request.Addr & 0xFF;
        auto word = [](std::uint16_t w) { return bytes({w >> 8, w & 0xFF}); };
        switch (request.Form) {
        case RequestForm::Read03:
            // Count 10 gives a byte count of 20, 20 data bytes and 25 bytes with the CRC, which is
            // the usual AnswLen of 5 + 2 * Count set in randomInquiry; larger counts wrap in the
            // byte.
            return withCrc(bytes({slave, 0x03, (2 * request.Count) & 0xFF}) + random((2 * request.Count) & 0xFF));
        case RequestForm::Write06:
            return withCrc(bytes({slave, 0x06}) + word(request.Reg) + word(request.Value));
        case RequestForm::Write16:
        case RequestForm::Write16Float:
            return withCrc(bytes({slave, 0x10}) + word(request.Reg) + word(request.Count));
        case RequestForm::Read20: {
            // From 0 to 13 records of 18 bytes, never more than RecCount, so the length byte 2 +
            // 18 * n is at most 236.
            const int n = below(std::min<int>(request.RecCount, 13) + 1);
            return withCrc(bytes({slave, 0x14, 2 + 18 * n, n << 4, 0}) + random(18 * n));
        }
        case RequestForm::DeviceFrame:
            break;
        }
        // DeviceFrame falls through to a random frame of the awaited length that checks and may
        // look like an exception.
        return checked(request.AnswLen, true);
    }

    QByteArray answer(const TInquiry &request)
    {
        const int waitLen = request.AnswLen;
        // Ten shapes, one chance in ten each, except the well-formed answer, which takes three.
        switch (below(10)) {
        case 0:
        case 1:
        case 2:
            return wellFormed(request);
        case 3:
            return checked(2 + below(5000), true);
        case 4: { // exception-shaped, mostly to this request
            // DeviceFrame and both function-16 writes map to 0x10.
            const int function = request.Form == RequestForm::Read03    ? 0x03
                                 : request.Form == RequestForm::Write06 ? 0x06
                                 : request.Form == RequestForm::Read20  ? 0x14
                                                                        : 0x10;
            // 80% carry this request's slave and function with the top bit set; the rest carry a
            // random slave and function.
            QByteArray e = chance(80) ? withCrc(bytes({request.Addr & 0xFF, 0x80 | function, below(256)}))
                                      : withCrc(bytes({below(256), 0x80 | below(128), below(256)}));
            // The frame is 5 bytes (3 plus the CRC), so below(5) always lands inside it.
            if (chance(10))
                e[below(5)] = char(rng_());
            return e;
        }
        case 5:
            // Keeps 0 to waitLen bytes, so an answer no longer than waitLen can also stay whole.
            return wellFormed(request).left(below(waitLen + 1)); // cut short
        case 6:
            // The min keeps the argument of below at 1 or more; with waitLen 4000, at most 999
            // garbage bytes follow.
            return wellFormed(request) + random(below(5000 - std::min(waitLen, 4999))); // followed by garbage
        case 7: { // a sound answer of another instrument
            TInquiry other = request;
            // Adding 1 to 254 always changes the low byte that wellFormed uses as the slave, so
            // the frame is sound but addressed to another instrument.
            other.Addr = std::uint16_t(other.Addr + 1 + below(254));
            return wellFormed(other);
        }
        case 8:
            return random(below(600));
        default:
            return channelStream();
        }
    }

    // Half the time the answer goes whole; otherwise it goes in 2 to 4 pieces of random length,
    // any of which may be empty. The loop stops early once everything is taken, and the pieces
    // joined always equal the input.
    QList<QByteArray> pieces(const QByteArray &all)
    {
        QList<QByteArray> out;
        const int n = chance(50) ? 1 : 2 + below(3);
        int at = 0;
        for (int i = 1; i < n && at < all.size(); ++i) {
            const int len = below(all.size() - at + 1);
            out << all.mid(at, len);
            at += len;
        }
        out << all.mid(at);
        return out;
    }

private:
    std::mt19937_64 rng_;
};

// Base 0 accepts decimal, 0x-prefixed hexadecimal and 0-prefixed octal; a variable that is unset
// or does not parse gives the fixed default, so a plain run always repeats.
std::uint64_t seedFromEnvironment()
{
    bool ok = false;
    const qulonglong s = qEnvironmentVariable("TAVRO_ROBUST_SEED").toULongLong(&ok, 0);
    return ok ? s : 0x7A5B2024u;
}

// A value that is not positive or does not parse falls back to 256 * 400 = 102400 cases.
int casesFromEnvironment()
{
    bool ok = false;
    const int n = qEnvironmentVariableIntValue("TAVRO_ROBUST_CASES", &ok);
    return ok && n > 0 ? n : 256 * 400;
}

// Wraps any non-negative index onto the tag list, so consecutive cases take the tags in turn.
RequestTag anyTag(int index)
{
    return kAllTags[std::size_t(index) % kAllTags.size()];
}

} // namespace

class TestRobust : public QObject {
    Q_OBJECT
private slots:
    void hostileTraffic();
};

// Sets up the Link on fakes, installs the counting hooks, a cycle and a handler for every tag, and
// then runs the cases; checkCounters runs after each delivered piece and after each fired timer.
void TestRobust::hostileTraffic()
{
    const std::uint64_t seed = seedFromEnvironment();
    const int cases = casesFromEnvironment();
    qInfo("seed 0x%llx, %d cases (TAVRO_ROBUST_SEED, TAVRO_ROBUST_CASES)", static_cast<unsigned long long>(seed),
          cases);

    FakeSerialPort port;
    FakeTimerFactory timers;
    FakeClock clock;
    RecordingMessages messages;
    Counting seen;
    Link link(port, timers, clock, messages);
    FakeTimer *waitAnsw = timers.byName(QStringLiteral("TimerWaitAnsw"));
    FakeTimer *setAuto = timers.byName(QStringLiteral("TimerSetAuto"));
    seen.attach(link, waitAnsw);
    // The step the cycle keeps returning to, also after an exception.
    const TInquiry measureStep = ReadRequest(1, 0, 62, RequestTag::CalibMeasure);

    Traffic traffic(seed);
    // A cycle as the metrology one: measuring again and again, back to measuring after an
    // exception, failures counted; now and then a random next step or the end.
    Cycle cycle;
    cycle.countsFailures = true;
    // A pool of random words; requests take a random-length prefix of it as their Values.
    std::vector<std::uint16_t> listValues(kRxBufferSize);
    for (auto &v : listValues)
        v = traffic.word();

    long handlerCalls = 0;
    long enquiriesBase = 0, errCrcBase = 0, noAnswBase = 0, strayBase = 0; // counts at the last ButtonStatClear
    // Every handler call adds decoded values here; a nonzero total at the end shows that the
    // decoding really ran.
    double sink = 0;
    // Set per case. While it is true, handlers may send, and the SentTag check after sending is
    // skipped because another request can have replaced this one.
    bool reentrantSends = false;

    auto randomInquiry = [&](RequestTag tag) {
        TInquiry inq;
        inq.Form = RequestForm(traffic.below(6));
        // 90% of addresses fall in 1..247 and the rest are any 16-bit value; likewise Count stays
        // under 126 in 90% of requests.
        inq.Addr = traffic.chance(90) ? std::uint16_t(1 + traffic.below(247)) : traffic.word();
        inq.Reg = traffic.word();
        inq.Count = traffic.chance(90) ? std::uint16_t(traffic.below(126)) : traffic.word();
        // 80% of requests await 5 + 2 * Count bytes, so Count 10 awaits 25; the rest await any
        // length up to 5000.
        inq.AnswLen = traffic.chance(80) ? std::uint16_t(5 + 2 * inq.Count) : std::uint16_t(traffic.below(5001));
        inq.Value = traffic.word();
        // FValue takes 32 random bits as they are, so NaNs and infinities occur too.
        const std::uint32_t bits = std::uint32_t(traffic.word()) << 16 | traffic.word();
        std::memcpy(&inq.FValue, &bits, 4);
        inq.FileNum = traffic.word();
        inq.RecNum = traffic.word();
        inq.RecCount = traffic.word();
        if (traffic.chance(95))
            inq.Values.assign(listValues.begin(), listValues.begin() + traffic.below(int(listValues.size())));
        if (inq.Form == RequestForm::DeviceFrame)
            inq.Frame = traffic.random(traffic.below(5000));
        inq.Counted = traffic.chance(80);
        inq.TimeoutMs = traffic.chance(80) ? kAnswerTimeoutMs : traffic.below(20000);
        inq.Tag = tag;
        return inq;
    };
    // 3% ends the cycle; otherwise 80% measure again and the rest is a random request with any
    // tag.
    cycle.next = [&](const TInquiry &) -> std::optional<CycleStep> {
        if (traffic.chance(3))
            return std::nullopt;
        return CycleStep{traffic.chance(80) ? measureStep : randomInquiry(anyTag(traffic.below(256)))};
    };
    cycle.afterException = [&](const TInquiry &) { return std::optional<CycleStep>(CycleStep{measureStep}); };
    // One send in ten goes through sendWhenIdle and the rest through send.
    auto sendRandom = [&](const TInquiry &inq) {
        if (traffic.chance(10))
            link.sendWhenIdle(inq);
        else
            link.send(inq);
    };

    for (const RequestTag tag : kAllTags) {
        // Each handler checks that the dispatched tag is the one it was installed for, that the
        // response is the receive buffer itself, and that the wait ended before dispatch.
        link.setHandler(tag, [&, tag](const Response &r) {
            ++handlerCalls;
            if (link.SentTag() != tag)
                seen.fail(QStringLiteral("tag %1 dispatched to the handler of %2")
                              .arg(TagIndex(link.SentTag()))
                              .arg(TagIndex(tag)));
            if (r.bytes != link.RxBuf() || r.size != link.RxCount() || r.size > kRxBufferSize)
                seen.fail(QStringLiteral("the response is not the receive buffer"));
            if (link.WaitAnsw())
                seen.fail(QStringLiteral("dispatched while still waiting"));
            // Decode the way the features do, well past the end of the data.
            for (std::size_t i = 0; i < r.size + 8; ++i)
                sink += r.byte(i);
            const RegisterData data = r.data();
            // Reads data.size() / 2 + 3 words, for example 13 for 20 bytes, which is three past
            // the last word.
            for (std::size_t i = 0; i < data.size() / 2 + 3; ++i)
                sink += RegToWord(data, i) + SwapBytes(RegToWord(data, i));
            bool noData = false;
            for (std::size_t k = 0; k < data.size() / 4 + 3; ++k) {
                const float v = RegToFloat(data, k, noData);
                // Each of the three outcomes adds a different positive amount.
                sink += noData ? 1.0 : (std::isfinite(v) ? 0.5 : 0.25);
            }
            // Some answers start the next request from inside the handler, as the profile reads do.
            if (reentrantSends && traffic.chance(10))
                sendRandom(randomInquiry(anyTag(traffic.below(256))));
        });
    }

    // The rules that hold between events: every whole answer is counted once as spoilt, stray or
    // taken; every taken answer is an exception or a success; every success reaches exactly one
    // handler; the statistics equal the counted tallies since the last clear; and WaitAnsw matches
    // the time-out timer.
    auto checkCounters = [&] {
        auto fail = [&](const QString &what) { seen.fail(what); };
        if (link.RxCount() > kRxBufferSize)
            fail(QStringLiteral("RxCount %1").arg(link.RxCount()));
        if (seen.nAnswers != seen.nCrcPieces + seen.nStray + seen.nCrcPassed)
            fail(QStringLiteral("a whole answer that was neither taken, spoilt nor stray"));
        if (seen.nCrcPassed != seen.nExceptions + seen.nSucceeded)
            fail(QStringLiteral("a good answer that was neither an exception nor a success"));
        if (seen.nSucceeded != handlerCalls)
            fail(QStringLiteral("%1 successes, %2 dispatches").arg(seen.nSucceeded).arg(handlerCalls));
        const LinkStatistics &stats = link.statistics();
        if (stats.CntErrCRC != seen.nCountedCrc - errCrcBase)
            fail(QStringLiteral("CntErrCRC %1, CRC failures %2")
                     .arg(stats.CntErrCRC)
                     .arg(seen.nCountedCrc - errCrcBase));
        if (stats.CntNoAnsw != seen.nCountedTimedOut - noAnswBase)
            fail(QStringLiteral("CntNoAnsw %1, time-outs %2")
                     .arg(stats.CntNoAnsw)
                     .arg(seen.nCountedTimedOut - noAnswBase));
        if (stats.CntAllEnquiry != seen.nCountedSends - enquiriesBase)
            fail(QStringLiteral("CntAllEnquiry %1, sends %2")
                     .arg(stats.CntAllEnquiry)
                     .arg(seen.nCountedSends - enquiriesBase));
        if (stats.CntStray != seen.nStray - strayBase)
            fail(QStringLiteral("CntStray %1, stray answers %2").arg(stats.CntStray).arg(seen.nStray - strayBase));
        // A spoilt frame need not end its exchange, but each CRC ending needs one, so the endings
        // can never outnumber the frames.
        if (seen.nCrcFailed > seen.nCrcPieces)
            fail(QStringLiteral("more CRC errors counted than spoilt frames"));
        if (link.WaitAnsw() != waitAnsw->isActive())
            fail(QStringLiteral("WaitAnsw and the time-out disagree"));
    };

    // Feeds one piece and checks what the branch it takes may touch; available is set before the
    // event so that channelFrame can check frames against it.
    auto deliver = [&](const QByteArray &piece) {
        const bool listening = link.ChanListening();
        const bool waiting = link.WaitAnsw();
        const long answersBefore = seen.nAnswers;
        const auto errBefore = link.statistics().CntErrCRC;
        const int inputBefore = int(port.input.size());
        seen.available = port.input + piece;
        seen.frames.clear();
        // 3% of events append the bytes with no matching count and announce a count from -5 to
        // 5994 that has nothing to do with what is waiting.
        if (traffic.chance(3)) { // a receive event whose count is stale
            port.input += piece;
            port.announce(traffic.below(6000) - 5);
        } else {
            port.receive(piece);
        }
        auto fail = [&](const QString &what) { seen.fail(what); };
        // While the channel listens, the exchange state and the CRC counter must stay as they
        // were. With neither the channel nor a request, nothing may be read: the input grows by
        // exactly the piece, however it was delivered.
        if (listening) {
            if (seen.nAnswers != answersBefore || link.statistics().CntErrCRC != errBefore ||
                link.WaitAnsw() != waiting)
                fail(QStringLiteral("the channel branch touched the exchange"));
        } else if (!waiting) {
            if (seen.nAnswers != answersBefore || int(port.input.size()) != inputBefore + piece.size())
                fail(QStringLiteral("bytes read while nothing was outstanding"));
        }
        checkCounters();
    };

    for (int index = 0; index < cases && seen.failure.isEmpty(); ++index) {
        const RequestTag tag = anyTag(index);
        seen.caseIndex = index;
        reentrantSends = traffic.chance(5);
        // Bytes that no exchange reads pile up in the fake port across cases; past 12000 they are
        // flushed.
        if (port.input.size() > 12000)
            link.FlushPort();
        // Cleared per case, so later size comparisons see only this case's writes.
        port.written.clear();

        if (link.runner().isRunning() && traffic.chance(20))
            link.runner().queueWrite(randomInquiry(anyTag(traffic.below(256))));
        link.setChannelListening(traffic.chance(10));
        // In 1% of cases the statistics are cleared and the bases move to the current tallies, so
        // the comparisons in checkCounters start again from zero.
        if (traffic.chance(1)) {
            link.ButtonStatClear();
            errCrcBase = seen.nCountedCrc;
            noAnswBase = seen.nCountedTimedOut;
            enquiriesBase = seen.nCountedSends;
            strayBase = seen.nStray;
        }

        TInquiry inq = randomInquiry(tag);
        // The open failure is set for this one send only.
        port.failOpen = traffic.chance(1);
        sendRandom(inq);
        port.failOpen = false;
        // If the request went out and is awaited, the link must report its tag, unless a
        // re-entrant handler can have sent another request.
        if (link.WaitAnsw() && !port.written.isEmpty() && link.SentTag() != tag && !reentrantSends)
            seen.fail(
                QStringLiteral("SentTag %1 after sending tag %2").arg(TagIndex(link.SentTag())).arg(TagIndex(tag)));
        port.failRead = traffic.chance(1);

        // Built for whatever is outstanding, which is not always inq: the send may have been
        // refused or deferred while an earlier request is awaited.
        const QByteArray answer = traffic.answer(link.outstanding());
        for (const QByteArray &piece : traffic.pieces(answer)) {
            deliver(piece);
            const auto writtenBefore = port.written.size();
            // One piece in twenty is followed by a time-out, which counts only if the timer was
            // running.
            if (traffic.chance(5) && waitAnsw->fire()) {
                // Only a request queued for the end of the exchange may be outstanding now.
                if (link.WaitAnsw() && port.written.size() == writtenBefore)
                    seen.fail(QStringLiteral("time-out left the exchange open"));
                checkCounters();
            }
            // A tick of the running cycle must not send while an answer is awaited.
            if (link.runner().isRunning() && traffic.chance(30)) { // the cycle's pace
                const bool waiting = link.WaitAnsw();
                const auto sent = port.written.size();
                setAuto->fire();
                if (waiting && port.written.size() != sent)
                    seen.fail(QStringLiteral("the runner sent while an answer was outstanding"));
                checkCounters();
            }
            // A new cycle starts rarely while one runs (1%) and more often otherwise (5%); its
            // first step goes at once or at the next tick, and the tick fired right after must not
            // send during a wait either.
            if (traffic.chance(link.runner().isRunning() ? 1 : 5)) {
                const bool waiting = link.WaitAnsw();
                const auto sent = port.written.size();
                const TInquiry first = traffic.chance(50) ? randomInquiry(anyTag(traffic.below(256))) : measureStep;
                link.runner().run(cycle, {first, traffic.chance(50) ? 0 : CycleStep::kAtNextTick});
                setAuto->fire();
                if (waiting && port.written.size() != sent)
                    seen.fail(QStringLiteral("the runner sent while an answer was outstanding"));
                checkCounters();
            }
            if (traffic.chance(2))
                link.setChannelListening(!link.ChanListening());
        }
        // The read failure lasts only for the pieces of one case; afterwards 30% of cases end with
        // a time-out.
        port.failRead = false;
        if (traffic.chance(30) && waitAnsw->fire())
            checkCounters();
    }

    qInfo("%ld answers complete, %ld good, %ld exceptions, %ld dispatched, %ld CRC errors, %ld time-outs, %ld runner "
          "stops",
          seen.nAnswers, seen.nCrcPassed, seen.nExceptions, handlerCalls, seen.nCrcFailed, seen.nTimedOut,
          seen.nGaveUp);
    // The message carries the seed in hexadecimal, which can be passed back through
    // TAVRO_ROBUST_SEED to replay the run.
    QVERIFY2(seen.failure.isEmpty(), qPrintable(seen.failure + QStringLiteral(" (seed 0x%1)").arg(seed, 0, 16)));
    // Every kind of ending happened, so the run exercised what it claims to.
    QVERIFY(handlerCalls > 1000);
    QVERIFY(seen.nExceptions > 1000);
    QVERIFY(seen.nCrcFailed > 1000);
    QVERIFY(seen.nTimedOut > 1000);
    // At least one cycle must have been given up, so the runner's stop path ran.
    QVERIFY(seen.nGaveUp > 0);
    QVERIFY(seen.nStray > 1000);
    QVERIFY(sink != 0);
}

// No widgets are created, so an application without a GUI is enough.
QTEST_GUILESS_MAIN(TestRobust)
#include "tst_robust.moc"
