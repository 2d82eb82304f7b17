#include "link.h"

#include "answer_check.h"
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
    failureMessage(
        error.withCause(QStringLiteral("Ошибка при чтении номера порта: COM ") + QString::number(port_.portNumber())));
}

void Link::failureMessage(const QString &text)
{
    // A poll or a cycle meeting the same failure again and again boxes it once; the status bar says
    // the rest, so the user can still reach "Стoп".
    if (text == lastFailure_ && sent_.Tag == lastFailureTag_) {
        emit status(QStringLiteral("  ") + text.section(u'\n', 0, 0));
        return;
    }
    lastFailure_ = text;
    lastFailureTag_ = sent_.Tag;
    messages_.show(text);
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
    event.tag = sent_.Tag;
    event.bytes = QByteArray(reinterpret_cast<const char *>(bytes), qsizetype(length));
    emit lineEvent(event);
}

bool Link::send(const TInquiry &request)
{
    if (state_ == State::WaitingForReply) {
        // Never two requests on the line: the answer to the first could be taken for the second's.
        emit status(QStringLiteral("  Ожидается ответ на предыдущий запрос"));
        return false;
    }
    const std::size_t length = BuildRequest(txBuf_.data(), request);
    sent_ = request;
    try {
        // The send guard opens the port; whatever is left of earlier traffic is dropped, so it
        // cannot be read as a part of this answer.
        port_.clearInput();
        port_.clearOutput();
        port_.write(txBuf_.data(), int(length));
    } catch (const PortError &e) {
        state_ = State::Idle;
        tap(LineEvent::Kind::PortFailed, txBuf_.data(), length);
        portMessage(e);
        emit exchangeEnded(ExchangeOutcome::PortFailed);
        return false;
    }
    qCDebug(lcFrames) << "tx" << hex(txBuf_.data(), length);
    sentTime_ = clock_.elapsedMs();
    crcCounted_ = false;
    state_ = State::WaitingForReply;
    tap(LineEvent::Kind::Sent, txBuf_.data(), length);
    TimerWaitAnsw->setInterval(std::max(request.TimeoutMs, answerTimeFloorMs_));
    TimerWaitAnsw->start();
    // Wake for the first five bytes: an exception answer is whole by then, and any other answer
    // tells its length.
    port_.setReadThreshold(std::clamp<int>(request.AnswLen, 1, kExceptionAnswerLength));
    emit inquirySent();
    if (request.Counted) {
        ++stats_.CntAllEnquiry;
        emit statisticsChanged();
    }
    return true;
}

void Link::sendWhenIdle(const TInquiry &request)
{
    if (state_ == State::WaitingForReply) {
        queued_ = request;
        return;
    }
    queued_.reset();
    send(request);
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
    if (state_ != State::WaitingForReply)
        return; // a stale time-out: its exchange has ended
    if (tapped()) {
        std::array<std::uint8_t, 256> partial{};
        const int have = port_.peek(partial.data(), int(partial.size()));
        tap(LineEvent::Kind::TimedOut, partial.data(), std::size_t(std::max(have, 0)));
    }
    if (sent_.Counted)
        ++stats_.CntNoAnsw;
    state_ = State::Idle;
    emit status(QStringLiteral("  Нет ответа от устройства !"));
    emit statisticsChanged();
    FlushPort();
    exchangeOver(ExchangeOutcome::TimedOut, sent_);
}

void Link::exchangeOver(ExchangeOutcome outcome, const TInquiry &done)
{
    emit exchangeEnded(outcome);
    runner_.exchangeEnded(outcome, done);
    if (queued_ && state_ != State::WaitingForReply) {
        const TInquiry request = *std::exchange(queued_, std::nullopt);
        send(request);
    }
}

void Link::ButtonStatClear()
{
    stats_.CntNoAnsw = stats_.CntErrCRC = stats_.CntAllEnquiry = stats_.MaxAnswMs = stats_.CntStray = 0;
    emit statisticsChanged();
}

void Link::ShowAnswTime(qint64 answeredAt)
{
    const qint64 elapsed = std::max<qint64>(0, answeredAt - sentTime_);
    stats_.LastAnswMs = int(elapsed % 1000);
    stats_.LastAnswSec = int((elapsed / 1000) % 60);
    // The whole time counts towards the maximum: a 1.14 s answer is no 140 ms one.
    const auto whole = std::uint32_t(std::min<qint64>(elapsed, std::numeric_limits<std::uint32_t>::max()));
    if (whole > stats_.MaxAnswMs)
        stats_.MaxAnswMs = whole;
    emit statisticsChanged();
}

void Link::ComPortTriggerAvail(int count)
{
    if (chanListening_) {
        channelBranch(count);
        return;
    }
    // Bytes with no request outstanding wait for the next send, which drops them.
    if (state_ == State::WaitingForReply)
        takeAnswer();
}

void Link::takeAnswer()
{
    while (state_ == State::WaitingForReply) {
        const int have = port_.bytesAvailable();
        std::uint8_t head[3] = {0, 0, 0};
        const int seen = std::max(port_.peek(head, 3), 0);
        const std::size_t whole = std::min(AnswerFrameLength(sent_, head, std::size_t(seen)), rxBuf_.size());
        if (whole == 0 || have < int(whole)) {
            // The rest comes with a later event: wake when an exception would be whole (any other
            // answer has told its length by then), then when the whole frame is in.
            const int wanted = whole == 0 ? std::clamp<int>(sent_.AnswLen, 3, kExceptionAnswerLength) : int(whole);
            port_.setReadThreshold(std::max(wanted - have, 1));
            return;
        }

        emit answerComplete();
        rxCount_ = 0;
        try {
            rxCount_ = std::size_t(std::clamp(port_.read(rxBuf_.data(), int(whole)), 0, int(whole)));
        } catch (const PortError &) {
            // Nothing read counts as a failed check: the previous answer must not pass for a new one.
            messages_.show(QStringLiteral(" Ошибка приема информации !"));
        }
        const qint64 answeredAt = clock_.elapsedMs();
        qCDebug(lcFrames) << "rx" << hex(rxBuf_.data(), rxCount_);

        if (rxCount_ != whole || CalcCRC16(rxBuf_.data(), rxCount_) != 0) {
            tap(LineEvent::Kind::CrcError, rxBuf_.data(), rxCount_);
            // The request stays outstanding until its time-out; pieces of a spoilt answer count once.
            if (!crcCounted_) {
                crcCounted_ = true;
                if (sent_.Counted)
                    ++stats_.CntErrCRC;
                emit exchangeEnded(ExchangeOutcome::CrcError);
                runner_.exchangeEnded(ExchangeOutcome::CrcError, sent_);
                emit statisticsChanged();
            }
            emit status(QStringLiteral("  Ошибка контрольной суммы !"));
            FlushPort();
            return;
        }

        const AnswerFault fault = CheckAnswer(sent_, rxBuf_.data(), rxCount_);
        if (fault != AnswerFault::None) {
            // A late answer to an earlier request, or another master's traffic: not this request's
            // answer, which may still come.
            tap(LineEvent::Kind::Stray, rxBuf_.data(), rxCount_);
            ++stats_.CntStray;
            emit statisticsChanged();
            emit status(QStringLiteral("  ") + AnswerFaultText(fault));
            continue;
        }
        accept(rxCount_, answeredAt);
        return;
    }
}

void Link::accept(std::size_t length, qint64 answeredAt)
{
    TimerWaitAnsw->stop();
    state_ = State::ProcessingReply;
    const TInquiry done = sent_; // a handler may send the next request
    tap(LineEvent::Kind::Answer, rxBuf_.data(), length);
    const bool exception = IsExceptionAnswer(sent_, rxBuf_.data(), length);
    // Every answer's own time is shown, the indicator's too; only the counters are the instrument's.
    if (!exception)
        ShowAnswTime(answeredAt);
    emit answerAccepted();

    if (exception) {
        state_ = State::Idle;
        const QString text = ModbusErrorText(rxBuf_[2]);
        exchangeOver(ExchangeOutcome::Exception, done);
        if (!text.isEmpty())
            failureMessage(text);
        return;
    }

    // A copy: the handler may replace its own entry while it runs.
    if (const Handler handle = handlers_[TagIndex(sent_.Tag)])
        handle(Response{rxBuf_.data(), length});
    // A handler may have sent the next request (the profile readings do); it is outstanding now.
    if (state_ == State::ProcessingReply)
        state_ = State::Idle;
    lastFailure_.clear();
    emit status(QStringLiteral("  Операция завершена успешно"));
    exchangeOver(ExchangeOutcome::Answered, done);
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

bool Runner::run(const Cycle &cycle, const CycleStep &first)
{
    // Refused before anything changes: the cycle that runs keeps running.
    if (first.pauseMs == 0 && link_.WaitAnsw())
        return link_.send(first.request);
    if (cycle_)
        end(CycleEnd::Stopped);
    cycle_ = &cycle;
    stepRetry_ = 0;
    writePending_ = false;
    step_ = first.request;
    schedule(first.pauseMs > 0 ? first.pauseMs : kRunnerTickMs);
    if (first.pauseMs != 0)
        return true;
    if (sendStep())
        return true;
    // Nothing went out: no answer or time-out would move the cycle on.
    end(CycleEnd::Stopped);
    return false;
}

void Runner::stop()
{
    link_.TimerSetAuto->stop();
    if (cycle_)
        end(CycleEnd::Stopped);
}

void Runner::queueWrite(const TInquiry &write, int pauseMs)
{
    step_ = write;
    writePending_ = true;
    if (pauseMs != CycleStep::kAtNextTick)
        schedule(pauseMs);
}

void Runner::schedule(int pauseMs)
{
    link_.TimerSetAuto->stop();
    link_.TimerSetAuto->setInterval(pauseMs);
    link_.TimerSetAuto->start();
}

void Runner::end(CycleEnd how)
{
    const Cycle *ended = std::exchange(cycle_, nullptr);
    link_.TimerSetAuto->stop();
    ownExchange_ = false;
    stepRetry_ = 0;
    writePending_ = false;
    step_.reset();
    emit link_.cycleEnded(ended, how);
}

void Runner::apply(const std::optional<CycleStep> &next)
{
    if (!next) {
        end(CycleEnd::Finished);
        return;
    }
    step_ = next->request;
    if (next->pauseMs != CycleStep::kAtNextTick)
        schedule(next->pauseMs);
}

void Runner::exchangeEnded(ExchangeOutcome outcome, const TInquiry &done)
{
    if (!cycle_ || !ownExchange_)
        return;
    const Cycle &cycle = *cycle_;
    const bool wasWrite = writePending_ && step_ && *step_ == done;
    switch (outcome) {
    case ExchangeOutcome::Answered: {
        ownExchange_ = false;
        stepRetry_ = 0;
        if (wasWrite)
            writePending_ = false;
        const std::optional<CycleStep> next = cycle.next ? cycle.next(done) : std::nullopt;
        // A write asked for while this step was out keeps its place.
        if (next && writePending_)
            return;
        apply(next);
        return;
    }
    case ExchangeOutcome::Exception:
        ownExchange_ = false;
        // A write that met an exception is tried again at the next tick.
        if (std::exchange(writePending_, false))
            return;
        apply(cycle.afterException ? cycle.afterException(done) : std::nullopt);
        return;
    case ExchangeOutcome::CrcError:
        // The time-out still ends the exchange; the spoilt answer counts on its own.
        if (cycle.countsFailures)
            ++stepRetry_;
        return;
    case ExchangeOutcome::TimedOut:
        ownExchange_ = false;
        if (cycle.countsFailures)
            ++stepRetry_;
        // A write keeps its place and goes again (no longer pending: it is the step now); the cycle
        // decides for its own steps.
        if (!std::exchange(writePending_, false) && cycle.afterFailure)
            apply(cycle.afterFailure(done));
        return;
    case ExchangeOutcome::PortFailed:
        return;
    }
}

bool Runner::isActive() const
{
    return link_.TimerSetAuto->isActive();
}

int Runner::interval() const
{
    return link_.TimerSetAuto->interval();
}

bool Runner::sendStep()
{
    const TInquiry step = *step_;
    // The lamps show what goes out before it goes, so a send that fails leaves them lit.
    emit link_.runnerSent(step.Form != RequestForm::Read03);
    ownExchange_ = link_.send(step);
    return ownExchange_;
}

void Runner::tick()
{
    link_.TimerSetAuto->setInterval(kRunnerTickMs);
    if (stepRetry_ >= kRunnerFailureLimit) {
        if (cycle_)
            end(CycleEnd::GaveUp);
        emit link_.runnerGaveUp();
        return;
    }
    // A slow instrument has not answered the last step yet: its answer, not a second request,
    // decides what goes next.
    if (!cycle_ || !step_ || link_.WaitAnsw())
        return;
    sendStep();
}

} // namespace tavro
