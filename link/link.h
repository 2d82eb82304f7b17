#pragma once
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

namespace tavro {

constexpr std::size_t kRxBufferSize = 4096;
constexpr int kAnswerTimeoutMs = 3000;
// The instrument answers slowly after writes it stores (calibration, ratios, output modes).
constexpr int kLongAnswerTimeoutMs = 5000;
// Clearing the energy and the profiles takes the instrument longest.
constexpr int kClearAnswerTimeoutMs = 10000;
constexpr int kRunnerTickMs = 1000;
constexpr int kRunnerFailureLimit = 10;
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

// Counters of the exchange, shown on the first page.
struct LinkStatistics {
    std::uint16_t CntAllEnquiry = 0;
    std::uint16_t CntNoAnsw = 0;
    std::uint16_t CntErrCRC = 0;
    std::uint16_t MaxAnswMs = 0;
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

// The request-sequence runner: a timer that sends whatever record its step points at. Each
// answer's handler points the step at the next record; ten failures in a row give up.
class Runner {
public:
    explicit Runner(Link &link) : link_(link) {}

    // Points the step at a record and runs the ticks at the interval.
    void start(TInquiry *step, int intervalMs = kRunnerTickMs);
    // Starts the ticks again at the interval they have.
    void resume();
    void stop();
    // The next tick (only that one) comes after intervalMs.
    void setInterval(int intervalMs);
    // The record the next tick sends, with the answer time-out that send waits.
    void setStep(TInquiry *step, int answerTimeoutMs = kAnswerTimeoutMs);
    // A write to be sent at the next tick in place of the cycle's measuring step.
    void queueWrite(TInquiry *step, int answerTimeoutMs = kAnswerTimeoutMs);
    // A write is on its way: the cycle's measuring step leaves the step alone until it is answered.
    void setWritePending(bool on) { writePending_ = on; }
    void clearWritePending() { writePending_ = false; }
    // Where a cycle goes on after an exception answer when no write was pending.
    void setExceptionStep(TInquiry *step) { exceptionStep_ = step; }
    // A failed exchange of a running cycle; each running cycle counts its own.
    void countFailure() { ++stepRetry_; }
    void resetFailures() { stepRetry_ = 0; }

    TInquiry *StepInquiry() const { return step_; }
    std::uint16_t StepRetry() const { return stepRetry_; }
    bool WritePending() const { return writePending_; }
    bool isActive() const;
    int interval() const;

private:
    friend class Link;
    void tick();
    void exceptionAnswered();

    Link &link_;
    TInquiry *step_ = nullptr;
    TInquiry *exceptionStep_ = nullptr;
    int stepTimeoutMs_ = kAnswerTimeoutMs;
    std::uint16_t stepRetry_ = 0;
    bool writePending_ = false;
};

// The Modbus RTU master: one request outstanding, its time-out, the statistics, the receive
// handler with the dispatch by request tag, and the request-sequence runner.
class Link : public QObject {
    Q_OBJECT
public:
    using Handler = std::function<void(const Response &)>;

    Link(SerialPort &port, TimerFactory &timers, Clock &clock, MessageSink &messages, QObject *parent = nullptr);

    // The logical number typed on the settings page; the runner's sends address it.
    void setSettingsLogicalNumber(std::function<std::uint16_t()> read) { settingsSlave_ = std::move(read); }
    // The one table from request tag to the feature that decodes its answer. A tag has one
    // handler: a second one is refused (false) and the first stays.
    bool setHandler(RequestTag tag, Handler handler);

    // Send operations. Each returns false when the port could not be used (nothing was sent).
    // The answer time-out runs from the send; some writes make the instrument slow to answer.
    bool SendInquiry(const TInquiry &inq, int answerTimeoutMs = kAnswerTimeoutMs);
    bool SendInquiryRead03(const TInquiry &inq, int answerTimeoutMs = kAnswerTimeoutMs);
    bool SendInquiryWrite06(const TInquiry &inq, int answerTimeoutMs = kAnswerTimeoutMs);
    bool SendInquiryWrite16(const TInquiry &inq, int answerTimeoutMs = kAnswerTimeoutMs);
    bool SendInquiryWrite16Float(const TInquiry &inq, int answerTimeoutMs = kAnswerTimeoutMs);
    bool SendInquiryRead20(const TInquiry &inq, int answerTimeoutMs = kAnswerTimeoutMs);
    // A frame of another device on the line (the external indicator), sent under tag.
    bool SendFrame(RequestTag tag, const std::uint8_t *frame, int length, std::uint16_t answerLength);

    // Ends the exchange as its answer time-out does.
    void TimerWaitAnswTimer();
    bool FlushPort();
    void ButtonStatClear();
    // While listening, the receive handler looks for the information channel's frames instead.
    void setChannelListening(bool on);

    // The working record the pages fill for one-off requests; the runner may point at it.
    TInquiry &CurInquiry() { return curInquiry_; }
    Runner &runner() { return runner_; }
    const Runner &runner() const { return runner_; }

    bool WaitAnsw() const { return waitAnsw_; }
    std::uint16_t WaitLen() const { return waitLen_; }
    RequestTag SentTag() const { return sentTag_; }
    qint64 SentTime() const { return sentTime_; }
    bool ChanListening() const { return chanListening_; }
    const LinkStatistics &statistics() const { return stats_; }
    // The bytes of the last answer read, CRC included.
    const std::uint8_t *RxBuf() const { return rxBuf_.data(); }
    std::size_t RxCount() const { return rxCount_; }
    SerialPort &port() { return port_; }

signals:
    void inquirySent();       // SendInquiry put its frame on the line
    void statisticsChanged(); // a counter or the answer time changed
    void status(const QString &text);
    void answerComplete(); // all expected bytes are in, before the CRC check
    void answerAccepted(); // the CRC is good, before the exception check and the dispatch
    void exchangeEnded(tavro::ExchangeOutcome outcome);
    void flushFailed(); // the port could not be emptied at the end of an exchange
    void runnerSent(bool write);
    void runnerGaveUp(); // ten failures in a row: both cycles must stop
    // A frame of the information channel; null when the window held no frame with a good CRC.
    void channelFrame(const std::uint8_t *frame);
    void lineEvent(const tavro::LineEvent &event);

private:
    friend class Runner;
    bool transmit(std::size_t length, std::uint16_t answerLength, int answerTimeoutMs);
    void ComPortTriggerAvail(int count);
    void channelBranch(int count);
    void ShowAnswTime();
    void portMessage(const PortError &error);
    bool tapped() const;
    void tap(LineEvent::Kind kind, const std::uint8_t *bytes, std::size_t length);
    std::uint16_t settingsSlave(const TInquiry &inq) const { return settingsSlave_ ? settingsSlave_() : inq.Addr; }

    SerialPort &port_;
    Clock &clock_;
    MessageSink &messages_;
    std::function<std::uint16_t()> settingsSlave_;
    std::array<Handler, 256> handlers_;
    Timer *TimerWaitAnsw = nullptr;
    Timer *TimerSetAuto = nullptr;
    Runner runner_{*this};

    bool waitAnsw_ = false;
    std::uint16_t waitLen_ = 0;
    RequestTag sentTag_ = RequestTag::Measure;
    qint64 sentTime_ = 0;
    bool chanListening_ = false;
    std::uint32_t sends_ = 0; // frames put on the line, to tell whether a handler sent one
    LinkStatistics stats_;
    TInquiry curInquiry_;

    std::array<std::uint8_t, kRxBufferSize> txBuf_{};
    std::array<std::uint8_t, kRxBufferSize> rxBuf_{};
    std::size_t rxCount_ = 0;
    std::array<std::uint8_t, kChannelFrameLength> channelFrame_{};
};

} // namespace tavro
