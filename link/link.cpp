#include "link.h"

#include "crc16.h"
#include "frames.h"
#include "modbus_errors.h"

#include <QLoggingCategory>
#include <QMetaMethod>

#include <algorithm>
#include <limits>
#include <utility>

Q_LOGGING_CATEGORY(lcFrames, "tavro.link.frames", QtWarningMsg)

namespace tavro {
namespace {

QString hex(const std::uint8_t *bytes, std::size_t n)
{
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(n)).toHex(' '));
}

const std::uint8_t kChannelHeader[] = {0x55, 0xAA, 0x01, 0x80, 0x8E};

} // namespace

Link::Link(SerialPort &port, TimerFactory &timers, Clock &clock, MessageSink &messages, QObject *parent)
    : QObject(parent), port_(port), clock_(clock), messages_(messages)
{
    setObjectName(QStringLiteral("Link"));
    TimerWaitAnsw = timers.create(this, QStringLiteral("TimerWaitAnsw"), kAnswerTimeoutMs);
    TimerSetAuto = timers.create(this, QStringLiteral("TimerSetAuto"), 500);
    // These are event handlers like any click: an error escaping them is shown and the link goes on.
    auto guarded = [this](auto handler) {
        return [this, handler](auto... args) {
            try {
                handler(args...);
            } catch (const std::exception &e) {
                messages_.show(QString::fromUtf8(e.what()));
            }
        };
    };
    connect(TimerWaitAnsw, &Timer::timeout, this, guarded([this] { TimerWaitAnswTimer(); }));
    connect(TimerSetAuto, &Timer::timeout, this, guarded([this] { runner_.tick(); }));
    connect(&port_, &SerialPort::bytesArrived, this, guarded([this](int count) { ComPortTriggerAvail(count); }));
}

bool Link::setHandler(RequestTag tag, Handler handler)
{
    Handler &slot = handlers_[TagIndex(tag)];
    if (slot)
        return false;
    slot = std::move(handler);
    return true;
}

void Link::setChannelListening(bool on)
{
    chanListening_ = on;
}

// ---- sending ----------------------------------------------------------------------------------

void Link::portMessage(const PortError &error)
{
    messages_.show(
        error.withCause(QStringLiteral("Ошибка при чтении номера порта: COM ") + QString::number(port_.portNumber())));
}

bool Link::tapped() const
{
    static const QMetaMethod signal = QMetaMethod::fromSignal(&Link::lineEvent);
    return isSignalConnected(signal);
}

void Link::tap(LineEvent::Kind kind, const std::uint8_t *bytes, std::size_t length)
{
    if (!tapped())
        return;
    LineEvent event;
    event.kind = kind;
    event.wallMs = clock_.nowMs();
    event.tag = sentTag_;
    event.bytes = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
    emit lineEvent(event);
}

bool Link::transmit(std::size_t length, std::uint16_t answerLength, int answerTimeoutMs)
{
    try {
        port_.clearOutput(); // the send guard: opens the port and drops anything left unsent
        port_.write(txBuf_.data(), int(length));
    } catch (const PortError &e) {
        tap(LineEvent::Kind::PortFailed, txBuf_.data(), length);
        portMessage(e);
        emit exchangeEnded(ExchangeOutcome::PortFailed);
        return false;
    }
    qCDebug(lcFrames) << "tx" << hex(txBuf_.data(), length);
    tap(LineEvent::Kind::Sent, txBuf_.data(), length);
    ++sends_;
    waitLen_ = answerLength;
    TimerWaitAnsw->setInterval(answerTimeoutMs);
    TimerWaitAnsw->start();
    waitAnsw_ = true;
    // Wake for the first five bytes: an exception answer is complete by then.
    port_.setReadThreshold(std::min<int>(waitLen_, kExceptionAnswerLength));
    return true;
}

bool Link::SendInquiry(const TInquiry &inq, int answerTimeoutMs)
{
    sentTag_ = inq.Tag;
    const std::size_t n = BuildRead03(txBuf_.data(), inq, inq.Addr);
    if (!transmit(n, inq.AnswLen, answerTimeoutMs))
        return false;
    sentTime_ = clock_.elapsedMs();
    emit inquirySent();
    ++stats_.CntAllEnquiry;
    emit statisticsChanged();
    return true;
}

bool Link::SendInquiryRead03(const TInquiry &inq, int answerTimeoutMs)
{
    sentTag_ = inq.Tag;
    return transmit(BuildRead03(txBuf_.data(), inq, settingsSlave(inq)), inq.AnswLen, answerTimeoutMs);
}

bool Link::SendInquiryWrite06(const TInquiry &inq, int answerTimeoutMs)
{
    sentTag_ = inq.Tag;
    return transmit(BuildWrite06(txBuf_.data(), inq, inq.Addr), kWriteAnswerLength, answerTimeoutMs);
}

bool Link::SendInquiryWrite16(const TInquiry &inq, int answerTimeoutMs)
{
    sentTag_ = inq.Tag;
    if (!transmit(BuildWrite16(txBuf_.data(), inq, settingsSlave(inq)), kWriteAnswerLength, answerTimeoutMs))
        return false;
    sentTime_ = clock_.elapsedMs();
    return true;
}

bool Link::SendInquiryWrite16Float(const TInquiry &inq, int answerTimeoutMs)
{
    sentTag_ = inq.Tag;
    return transmit(BuildWrite16Float(txBuf_.data(), inq, settingsSlave(inq)), kWriteAnswerLength, answerTimeoutMs);
}

bool Link::SendInquiryRead20(const TInquiry &inq, int answerTimeoutMs)
{
    sentTag_ = inq.Tag;
    return transmit(BuildRead20(txBuf_.data(), inq, settingsSlave(inq)), inq.AnswLen, answerTimeoutMs);
}

bool Link::SendFrame(RequestTag tag, const std::uint8_t *frame, int length, std::uint16_t answerLength)
{
    sentTag_ = tag;
    const std::size_t n = std::min<std::size_t>(std::max(length, 0), txBuf_.size());
    std::copy(frame, frame + n, txBuf_.begin());
    return transmit(n, answerLength, kAnswerTimeoutMs);
}

// ---- ending an exchange -----------------------------------------------------------------------

bool Link::FlushPort()
{
    port_.setReadThreshold(chanListening_ ? kChannelWindow : 1);
    try {
        port_.clearInput();
    } catch (const PortError &e) {
        portMessage(e);
        emit flushFailed();
        return false;
    }
    try {
        port_.clearOutput();
    } catch (const PortError &) {
    }
    return true;
}

void Link::TimerWaitAnswTimer()
{
    TimerWaitAnsw->stop();
    if (tapped()) {
        std::array<std::uint8_t, 256> partial{};
        const int have = port_.peek(partial.data(), int(partial.size()));
        tap(LineEvent::Kind::TimedOut, partial.data(), std::size_t(std::max(have, 0)));
    }
    ++stats_.CntNoAnsw;
    waitAnsw_ = false;
    runner_.clearWritePending();
    emit status(QStringLiteral("  Нет ответа от устройства !"));
    emit statisticsChanged();
    FlushPort();
    TimerWaitAnsw->setInterval(kAnswerTimeoutMs);
    emit exchangeEnded(ExchangeOutcome::TimedOut);
}

void Link::ButtonStatClear()
{
    stats_.CntNoAnsw = stats_.CntErrCRC = stats_.CntAllEnquiry = stats_.MaxAnswMs = 0;
    emit statisticsChanged();
}

void Link::ShowAnswTime()
{
    const qint64 elapsed = std::max<qint64>(0, clock_.elapsedMs() - sentTime_);
    stats_.LastAnswMs = int(elapsed % 1000);
    stats_.LastAnswSec = int((elapsed / 1000) % 60);
    // The whole time counts towards the maximum: a 1.14 s answer is no 140 ms one.
    const auto whole = std::uint16_t(std::min<qint64>(elapsed, std::numeric_limits<std::uint16_t>::max()));
    if (whole > stats_.MaxAnswMs)
        stats_.MaxAnswMs = whole;
    emit statisticsChanged();
}

void Link::ComPortTriggerAvail(int count)
{
    TimerWaitAnsw->setInterval(kAnswerTimeoutMs);
    if (chanListening_) {
        channelBranch(count);
        return;
    }
    if (waitAnsw_ && count > 4) {
        std::uint8_t head[2] = {0, 0};
        if (port_.peek(head, 2) == 2 && head[1] >= 0x80)
            waitLen_ = kExceptionAnswerLength;
    }
    if (!waitAnsw_ || port_.bytesAvailable() < waitLen_) {
        // The rest comes with a later event, which need not come before the answer's last byte:
        // five bytes for an exception, WaitLen otherwise, five while the function code is unseen.
        if (waitAnsw_) {
            const int have = port_.bytesAvailable();
            std::uint8_t head[2] = {0, 0};
            const bool known = port_.peek(head, 2) == 2;
            const int whole = !known || head[1] >= 0x80 ? kExceptionAnswerLength : waitLen_;
            port_.setReadThreshold(std::max(whole - have, 1));
        }
        return;
    }

    emit answerComplete();
    // Never past the buffer: whatever does not fit is dropped by the flush at the end.
    const int wanted = std::clamp(count, 0, int(rxBuf_.size()));
    rxCount_ = 0;
    try {
        // A count older than the bytes now waiting must not pull an earlier answer's tail into this one.
        rxCount_ = std::size_t(std::clamp(port_.read(rxBuf_.data(), wanted), 0, wanted));
    } catch (const PortError &) {
        // Nothing read counts as a failed check: the previous answer must not pass for a new one.
        messages_.show(QStringLiteral(" Ошибка приема информации !"));
    }
    qCDebug(lcFrames) << "rx" << hex(rxBuf_.data(), rxCount_);

    if (CalcCRC16(rxBuf_.data(), rxCount_) != 0) {
        tap(LineEvent::Kind::CrcError, rxBuf_.data(), rxCount_);
        // The request stays outstanding: a later answer or the time-out ends it.
        ++stats_.CntErrCRC;
        emit exchangeEnded(ExchangeOutcome::CrcError);
        emit statisticsChanged();
        emit status(QStringLiteral("  Ошибка контрольной суммы !"));
        FlushPort();
        return;
    }

    waitAnsw_ = false;
    TimerWaitAnsw->stop();
    tap(LineEvent::Kind::Answer, rxBuf_.data(), rxCount_);
    emit answerAccepted();

    if (rxBuf_[1] > 0x80) {
        runner_.exceptionAnswered();
        emit exchangeEnded(ExchangeOutcome::Exception);
        const QString text = ModbusErrorText(rxBuf_[2]);
        if (!text.isEmpty())
            messages_.show(text);
        FlushPort();
        return;
    }

    const std::uint32_t sendsBefore = sends_;
    // A copy: the handler may replace its own entry while it runs.
    if (const Handler handle = handlers_[TagIndex(sentTag_)])
        handle(Response{rxBuf_.data(), rxCount_});
    runner_.resetFailures();
    ShowAnswTime();
    emit status(QStringLiteral("  Операция завершена успешно"));
    emit exchangeEnded(ExchangeOutcome::Answered);
    // A handler that sent the next request (the profile readings do) leaves the port alone: its
    // frame may still be on the way out, and its answer may already be coming in.
    if (sends_ == sendsBefore)
        FlushPort();
}

void Link::channelBranch(int count)
{
    if (port_.bytesAvailable() < kChannelWindow) {
        port_.setReadThreshold(kChannelWindow - port_.bytesAvailable());
        return;
    }
    const int wanted = std::clamp(count, 0, int(rxBuf_.size()));
    std::size_t received = 0;
    try {
        received = std::size_t(std::clamp(port_.read(rxBuf_.data(), wanted), 0, wanted));
    } catch (const PortError &) {
        messages_.show(QStringLiteral(" Ошибка приема информации !"));
    }
    // Only bytes of this read count, so a window without a whole frame never shows an earlier frame
    // again.
    channelFrame_.fill(0);
    const auto *begin = rxBuf_.data();
    const auto *end = begin + received;
    // A header may start at any of the window's positions and run on past it.
    const auto *searchEnd = begin + std::min<std::size_t>(received, kChannelWindow + std::size(kChannelHeader) - 1);
    const auto *found = std::search(begin, searchEnd, std::begin(kChannelHeader), std::end(kChannelHeader));
    bool good = false;
    if (found != searchEnd && end - found >= kChannelFrameLength) {
        std::copy_n(found, kChannelFrameLength, channelFrame_.begin());
        good = CalcCRC16(channelFrame_.data(), kChannelFrameLength) == 0;
    }
    try {
        port_.clearInput();
    } catch (const PortError &) {
    }
    port_.setReadThreshold(kChannelWindow);
    if (good)
        tap(LineEvent::Kind::ChannelFrame, channelFrame_.data(), channelFrame_.size());
    else
        tap(LineEvent::Kind::ChannelBad, rxBuf_.data(), received);
    emit channelFrame(good ? channelFrame_.data() : nullptr);
}

// ---- request-sequence runner ------------------------------------------------------------------

void Runner::start(TInquiry *step, int intervalMs)
{
    setStep(step);
    link_.TimerSetAuto->setInterval(intervalMs);
    link_.TimerSetAuto->start();
}

void Runner::resume()
{
    link_.TimerSetAuto->start();
}

void Runner::stop()
{
    link_.TimerSetAuto->stop();
}

void Runner::setInterval(int intervalMs)
{
    link_.TimerSetAuto->setInterval(intervalMs);
}

void Runner::setStep(TInquiry *step, int answerTimeoutMs)
{
    step_ = step;
    stepTimeoutMs_ = answerTimeoutMs;
}

void Runner::queueWrite(TInquiry *step, int answerTimeoutMs)
{
    setStep(step, answerTimeoutMs);
    writePending_ = true;
}

bool Runner::isActive() const
{
    return link_.TimerSetAuto->isActive();
}

int Runner::interval() const
{
    return link_.TimerSetAuto->interval();
}

void Runner::exceptionAnswered()
{
    if (!writePending_ && exceptionStep_)
        step_ = exceptionStep_;
    writePending_ = false;
}

void Runner::tick()
{
    link_.TimerSetAuto->setInterval(kRunnerTickMs);
    if (stepRetry_ >= kRunnerFailureLimit) {
        emit link_.runnerGaveUp();
        return;
    }
    if (!step_)
        return;
    const TInquiry step = *step_;
    const int timeout = std::exchange(stepTimeoutMs_, kAnswerTimeoutMs);
    const RunnerSend send = RunnerSendOf(step.Tag);
    // The lamps show what goes out before it goes, so a send that fails leaves them lit.
    emit link_.runnerSent(send != RunnerSend::Read03);
    switch (send) {
    case RunnerSend::Write16Float:
        link_.SendInquiryWrite16Float(step, timeout);
        break;
    case RunnerSend::Write16:
        link_.SendInquiryWrite16(step, timeout);
        break;
    case RunnerSend::Write06:
        link_.SendInquiryWrite06(step, timeout);
        break;
    case RunnerSend::Write06Last:
        link_.TimerSetAuto->stop();
        link_.SendInquiryWrite06(step, timeout);
        break;
    case RunnerSend::Read03:
        link_.SendInquiryRead03(step, timeout);
        break;
    }
}

} // namespace tavro
