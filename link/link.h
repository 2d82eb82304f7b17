#pragma once
#include "cycle.h"
#include "encoding.h"
#include "inquiry.h"
#include "serial_port.h"
#include "tags.h"
#include "timer.h"

#include <QByteArray>
#include <QObject>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <optional>

namespace tavro {

constexpr std::size_t kRxBufferSize = 4096;
constexpr int kChannelFrameLength = 142;
constexpr int kChannelWindow = 3 * kChannelFrameLength; // bytes gathered before a frame search

// A complete, CRC-checked response as it lies in the receive buffer.
struct Response {
    const std::uint8_t *bytes = nullptr;
    std::size_t size = 0;
    std::uint8_t byte(std::size_t i) const { return i < size ? bytes[i] : 0; }
    // The data part: the bytes after slave, function and byte count, as many as the byte count
    // says and the answer holds, never the CRC. Decoders reading past it get "no data".
    RegisterData data() const
    {
        return size >= 5 ? RegisterData(bytes + 3, std::min<std::size_t>(bytes[2], size - 5)) : RegisterData();
    }
};

// How an exchange came out, as the pages react to it.
enum class ExchangeOutcome {
    Answered,  // a good answer was dispatched to its tag's handler
    Exception, // the instrument answered with an exception code
    CrcError,  // the answer failed its check; the request stays outstanding until the time-out
    TimedOut,  // no answer in time
    PortFailed // the send guard could not use the port; nothing was sent
};

// Counters of the instrument's exchanges, shown on the first page. Each exchange counts once in
// each counter it concerns; 32 bits last more than a year of polling at the line's pace.
struct LinkStatistics {
    std::uint32_t CntAllEnquiry = 0;
    std::uint32_t CntNoAnsw = 0;
    std::uint32_t CntErrCRC = 0;
    std::uint32_t CntStray = 0; // whole answers that did not belong to the outstanding request
    std::uint32_t MaxAnswMs = 0;
    int LastAnswSec = -1; // the last answer time, -1 before the first one
    int LastAnswMs = 0;
};

// One thing that crossed the line or failed to, for a traffic monitor. The link builds these only
// while something is connected to Link::lineEvent, so polling pays nothing for a closed monitor.
struct LineEvent {
    enum class Kind {
        Sent,         // a frame put on the line
        Answer,       // an answer with a good CRC (an exception answer included)
        CrcError,     // the bytes of an answer that failed its check
        Stray,        // a whole answer that does not belong to the outstanding request
        TimedOut,     // no whole answer in time; bytes holds what had come
        PortFailed,   // the port could not be used; nothing was sent
        ChannelFrame, // a frame of the information channel
        ChannelBad    // a window of the information channel without a whole frame
    };
    Kind kind = Kind::Sent;
    qint64 wallMs = 0;                    // the clock's wall time
    RequestTag tag = RequestTag::Measure; // the exchange's request tag; meaningless for the channel
    QByteArray bytes;
};

class Link;

// The request-sequence runner: runs one cycle at a time. A timer ticks at its pace and sends the
// cycle's next step once the link has no answer outstanding; the cycle says, from each answer, what
// comes next. Ten failures in a row give up.
class Runner {
public:
    explicit Runner(Link &link) : link_(link) {}

    // Runs cycle from its first step, ending a cycle that runs. False when a first step meant to go
    // at once could not be sent (an answer is outstanding, or the port failed): the cycle does not
    // run then, and a cycle that ran goes on.
    bool run(const Cycle &cycle, const CycleStep &first);
    // Ends the running cycle (Stopped); nothing more is sent for it.
    void stop();
    // A write goes in place of the cycle's next step, after pauseMs from now or at the next tick;
    // its answer goes to the cycle's next(). A write not answered in time goes again.
    void queueWrite(const TInquiry &write, int pauseMs = CycleStep::kAtNextTick);

    bool isRunning() const { return cycle_ != nullptr; }
    bool runs(const Cycle &cycle) const { return cycle_ == &cycle; }
    // The request the next tick sends.
    const TInquiry *StepInquiry() const { return step_ ? &*step_ : nullptr; }
    std::uint16_t StepRetry() const { return stepRetry_; }
    bool WritePending() const { return writePending_; }
    bool isActive() const;
    int interval() const;

private:
    friend class Link;
    void tick();
    bool sendStep();
    // The link's word on how the exchange it sent last ended.
    void exchangeEnded(ExchangeOutcome outcome, const TInquiry &done);
    void apply(const std::optional<CycleStep> &step);
    void schedule(int pauseMs);
    void end(CycleEnd how);

    Link &link_;
    const Cycle *cycle_ = nullptr;
    bool ownExchange_ = false; // the exchange outstanding is the cycle's step
    std::optional<TInquiry> step_;
    std::uint16_t stepRetry_ = 0;
    bool writePending_ = false;
};

// The Modbus RTU master. One request outstanding at a time: a send is refused while an answer is
// awaited; each answer is checked against its request before its tag's handler sees it; bytes
// that do not belong to the request are set aside, and whatever is left on the line is dropped
// before the next request goes out.
class Link : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Response &)>;
    enum class State { Idle, WaitingForReply, ProcessingReply };

    Link(SerialPort &port, TimerFactory &timers, Clock &clock, MessageSink &messages, QObject *parent = nullptr);

    // The one table from request tag to the feature that decodes its answer. A tag has one
    // handler: a second one is refused (false) and the first stays.
    bool setHandler(RequestTag tag, Handler handler);

    // Puts the request on the line and waits for its answer for the request's time-out. False when
    // nothing was sent: an answer is still outstanding, or the port could not be used (its message
    // is shown). A handler may send the next request while its own answer is being processed.
    bool send(const TInquiry &request);
    // Sends now when nothing is outstanding, else right after the outstanding exchange ends: for a
    // request that must reach the instrument whatever a cycle was doing (an output leaving its
    // adjustment mode). A later call replaces one not sent yet.
    void sendWhenIdle(const TInquiry &request);
    // Every answer is waited for at least this long (0: each request's own time-out). A late answer
    // cannot be told from its own request's by its bytes, so a slow line needs a longer wait.
    void setAnswerTimeFloor(int ms) { answerTimeFloorMs_ = ms; }

    // Ends the exchange as its answer time-out does.
    void TimerWaitAnswTimer();
    bool FlushPort();
    void ButtonStatClear();
    // While listening, the receive handler looks for the information channel's frames instead.
    void setChannelListening(bool on);

    Runner &runner() { return runner_; }
    const Runner &runner() const { return runner_; }

    State state() const { return state_; }
    bool WaitAnsw() const { return state_ == State::WaitingForReply; }
    // The request sent last; the one outstanding while WaitAnsw().
    const TInquiry &outstanding() const { return sent_; }
    std::uint16_t WaitLen() const { return sent_.AnswLen; }
    RequestTag SentTag() const { return sent_.Tag; }
    qint64 SentTime() const { return sentTime_; }
    bool ChanListening() const { return chanListening_; }
    const LinkStatistics &statistics() const { return stats_; }
    // The bytes of the last answer taken, CRC included.
    const std::uint8_t *RxBuf() const { return rxBuf_.data(); }
    std::size_t RxCount() const { return rxCount_; }
    SerialPort &port() { return port_; }

signals:
    void inquirySent();       // a request went on the line; SentTag() tells which
    void statisticsChanged(); // a counter or the answer time changed
    void status(const QString &text);
    void answerComplete(); // a whole answer is in, before its checks
    void answerAccepted(); // the answer is good and belongs to the request, before the dispatch
    void exchangeEnded(tavro::ExchangeOutcome outcome);
    void flushFailed(); // the port could not be emptied
    void runnerSent(bool write);
    void runnerGaveUp(); // ten failures in a row: both cycles must stop
    void cycleEnded(const tavro::Cycle *cycle, tavro::CycleEnd how);
    // A frame of the information channel; null when the window held no frame with a good CRC.
    void channelFrame(const std::uint8_t *frame);
    void lineEvent(const tavro::LineEvent &event);

private:
    friend class Runner;
    void ComPortTriggerAvail(int count);
    // Takes the whole frames waiting: strays are set aside until the request's own answer is in.
    void takeAnswer();
    void accept(std::size_t length, qint64 answeredAt);
    void exchangeOver(ExchangeOutcome outcome, const TInquiry &done);
    void channelBranch(int count);
    void ShowAnswTime(qint64 answeredAt);
    void portMessage(const PortError &error);
    // A failure's message: boxed once while the same failure repeats, in the status bar after that.
    void failureMessage(const QString &text);
    bool tapped() const;
    void tap(LineEvent::Kind kind, const std::uint8_t *bytes, std::size_t length);

    SerialPort &port_;
    Clock &clock_;
    MessageSink &messages_;
    std::array<Handler, 256> handlers_;
    Timer *TimerWaitAnsw = nullptr;
    Timer *TimerSetAuto = nullptr;
    Runner runner_{*this};

    State state_ = State::Idle;
    TInquiry sent_;
    std::optional<TInquiry> queued_; // sent as soon as the outstanding exchange ends
    qint64 sentTime_ = 0;
    bool crcCounted_ = false; // this exchange has counted its CRC error
    int answerTimeFloorMs_ = 0;
    bool chanListening_ = false;
    QString lastFailure_; // the failure boxed last, while it keeps repeating
    RequestTag lastFailureTag_ = RequestTag::Measure;
    LinkStatistics stats_;

    std::array<std::uint8_t, kRxBufferSize> txBuf_{};
    std::array<std::uint8_t, kRxBufferSize> rxBuf_{};
    std::size_t rxCount_ = 0;
    std::array<std::uint8_t, kChannelFrameLength> channelFrame_{};
};

} // namespace tavro
