/*
 * The dispatcher's event loop. Bytes from the line collect in buffer_ and are offered to the
 * responders until one claims a frame. The claimed request is answered once its wire time has
 * passed, and answers and talkers' frames are queued and written piece by piece at paced times.
 * advance() runs the earliest due event from nextEvent() until none is due by now, and nextWake()
 * reports that same event's time. From a claim until doneAnswering() (answer ignored, dropped, or
 * fully written), nothing is framed and newly read bytes wait in held_.
 */
#include "line_dispatcher.h"

#include <algorithm>
#include <cstdio>
#include <limits>

namespace tavro::sim {
namespace {

// Nanoseconds per millisecond; the frame gap is never shorter than 20 ms, however fast the line
// runs.
constexpr std::int64_t kMs = 1'000'000;
constexpr std::int64_t kMinFrameGapNs = 20 * kMs;
// Longest time between two paced writes.
constexpr std::int64_t kPacingStepNs = 1 * kMs;
// Bytes handed over together, as a UART's receive FIFO does at its trigger level.
constexpr std::int64_t kFifoTrigger = 16;
// An event time that is due whatever the time.
constexpr std::int64_t kAtOnce = std::numeric_limits<std::int64_t>::min();

// Only a Mine claim whose length lies within the buffer counts; a zero or overlong length is
// treated like no claim at all.
bool validClaim(const FrameClaim &claim, std::size_t buffered)
{
    return claim.kind == FrameClaim::Kind::Mine && claim.length > 0 && claim.length <= buffered;
}

} // namespace

LineDispatcher::LineDispatcher(const LineSettings &settings, LinePort &port)
    : port_(port), emulateLine_(settings.emulateLine), timing_(settings.baud), faults_(settings.faults)
{
}

void LineDispatcher::addResponder(Responder &responder)
{
    responders_.push_back(&responder);
}

void LineDispatcher::addTalker(Talker &talker)
{
    talkers_.push_back(&talker);
}

void LineDispatcher::received(const std::uint8_t *bytes, std::size_t length, std::int64_t now)
{
    // While a request is being answered the bytes behind it wait, and count as arriving once the
    // answer is out: the device reads its receive buffer between answers.
    if (answering_) {
        // Held bytes keep no arrival time of their own; take() stamps them with the time they are
        // released.
        held_.insert(held_.end(), bytes, bytes + length);
        return;
    }
    take(bytes, length, now);
}

void LineDispatcher::take(const std::uint8_t *bytes, std::size_t length, std::int64_t now)
{
    // An empty read changes nothing, so it neither restarts the silence timer nor triggers
    // framing.
    if (length == 0)
        return;
    // Set only when the buffer was empty, so it marks the arrival of the oldest byte not yet
    // framed.
    if (buffer_.empty())
        firstByteNs_ = now;
    lastByteNs_ = now;
    buffer_.insert(buffer_.end(), bytes, bytes + length);
    unframed_ = true;
}

void LineDispatcher::advance(std::int64_t now)
{
    // Each pass handles one event and changes the state nextEvent() reads, so events due at the
    // same time (framing, then the answer it leads to) all run in one call.
    for (;;) {
        const Event event = nextEvent(now);
        if (event.what == Due::Nothing || event.at > now)
            return;
        switch (event.what) {
        case Due::Framing:
            frameBuffered(now);
            break;
        case Due::Pacing:
            pace(now);
            break;
        case Due::Answer:
            answerRequest(now);
            break;
        case Due::Silence:
            frameAtSilence(now);
            break;
        case Due::Talk:
            talk(*event.talker, event.at, now);
            break;
        case Due::Nothing:
            return;
        }
    }
}

std::optional<std::int64_t> LineDispatcher::nextWake(std::int64_t now) const
{
    const Event event = nextEvent(now);
    if (event.what == Due::Nothing)
        return std::nullopt;
    // An overdue event is reported as now, never as a past time.
    return std::max(event.at, now);
}

LineDispatcher::Event LineDispatcher::nextEvent(std::int64_t now) const
{
    // The earliest wins; on a tie the one looked at first.
    Event next;
    // Strictly earlier replaces, so ties go to the order below: Framing, Pacing, Answer, Silence,
    // Talk.
    const auto consider = [&next](Due what, std::int64_t at, Talker *talker = nullptr) {
        if (next.what == Due::Nothing || at < next.at)
            next = Event{what, at, talker};
    };
    // Framing is due at once and so beats every other event.
    if (!answering_ && unframed_)
        consider(Due::Framing, kAtOnce);
    if (!outgoing_.empty())
        consider(Due::Pacing, outgoing_.front().lookAt);
    if (request_)
        consider(Due::Answer, request_->end);
    if (const auto at = silenceAt())
        consider(Due::Silence, *at);
    for (Talker *talker : talkers_)
        if (const auto due = talker->nextDue(now))
            consider(Due::Talk, *due, talker);
    return next;
}

void LineDispatcher::frameBuffered(std::int64_t now)
{
    unframed_ = false;
    while (!buffer_.empty()) {
        bool needMore = false;
        for (Responder *device : responders_) {
            const FrameClaim claim = device->claim(buffer_.data(), buffer_.size(), false);
            if (validClaim(claim, buffer_.size())) {
                // The frame is on the wire from its first byte's arrival for its own wire time;
                // the bytes behind it followed it without a gap.
                const std::int64_t end = emulateLine_ ? firstByteNs_ + timing_.bytesNs(claim.length) : now;
                firstByteNs_ = end;
                claimFrame(*device, claim.length, end);
                // The rest of the buffer and held_ stay untouched; doneAnswering() sets unframed_
                // again so they are framed after the answer.
                return;
            }
            needMore = needMore || claim.kind == FrameClaim::Kind::NeedMore;
        }
        if (needMore)
            break;
        // No responder claims or wants more, so the whole buffer goes; clearing it also ends the
        // loop.
        discardBuffered();
    }
    // Held bytes are released only when no frame was claimed, arriving at now, which starts a new
    // buffer time if it was empty.
    if (!held_.empty()) {
        const Bytes held = std::move(held_);
        held_.clear();
        take(held.data(), held.size(), now);
    }
}

void LineDispatcher::frameAtSilence(std::int64_t now)
{
    for (Responder *device : responders_) {
        // silent is true here, so a responder cannot answer NeedMore usefully; anything unclaimed
        // is dropped, and a claimed frame ends at the silence time.
        const FrameClaim claim = device->claim(buffer_.data(), buffer_.size(), true);
        if (validClaim(claim, buffer_.size())) {
            claimFrame(*device, claim.length, now);
            return;
        }
    }
    discardBuffered();
}

void LineDispatcher::claimFrame(Responder &device, std::size_t length, std::int64_t end)
{
    Bytes frame(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(length));
    // Only the frame's bytes leave the buffer; what followed it stays for the next framing.
    buffer_.erase(buffer_.begin(), buffer_.begin() + std::ptrdiff_t(length));
    logBytes("rx", frame);
    answering_ = &device;
    request_ = Request{&device, std::move(frame), end};
}

void LineDispatcher::discardBuffered()
{
    logBytes("discard", buffer_);
    buffer_.clear();
}

void LineDispatcher::answerRequest(std::int64_t now)
{
    Request request = std::move(*request_);
    // Reset before answering so nextEvent() stops reporting an Answer event.
    request_.reset();
    Answer answer = request.device->answer(request.frame, momentAt(now));
    // An empty answer (for example, a frame for another logical number) sends nothing and frees
    // the line for framing at once.
    if (answer.bytes.empty()) {
        port_.log("ignore");
        return doneAnswering();
    }
    if (answer.exception != 0)
        port_.log("exception " + std::to_string(answer.exception));
    AnswerPlan plan = faults_.plan(std::move(answer.bytes));
    if (plan.drop) {
        port_.log("drop");
        return doneAnswering();
    }
    if (plan.corrupt)
        port_.log("corrupt");
    if (plan.splitAt != 0)
        port_.log("split " + std::to_string(plan.splitAt) + " +" + std::to_string(plan.gapMs) + " ms");
    logBytes("tx", plan.bytes);

    Transmission transmission;
    transmission.bytes = std::move(plan.bytes);
    transmission.answerOf = request.device;
    transmission.splitAt = plan.splitAt;
    transmission.gapNs = std::int64_t(plan.gapMs) * kMs;
    // Counted from the request's end, not from now, so a late wake-up does not shift the answer's
    // start.
    transmission.start = request.end + std::int64_t(plan.delayMs) * kMs;
    queue(std::move(transmission));
}

void LineDispatcher::doneAnswering()
{
    answering_ = nullptr;
    // What followed the answered frame in the buffer is framed first, then the bytes held back.
    unframed_ = true;
}

void LineDispatcher::talk(Talker &talker, std::int64_t due, std::int64_t now)
{
    Transmission transmission;
    transmission.bytes = talker.take(now, momentAt(now));
    if (transmission.bytes.empty())
        return;
    logBytes("unasked", transmission.bytes);
    transmission.talkerOf = &talker;
    // Paced from when it was due, so the talker keeps its schedule even when woken late.
    transmission.start = due;
    queue(std::move(transmission));
}

void LineDispatcher::queue(Transmission transmission)
{
    transmission.lookAt = kAtOnce;
    // Only a transmission that finds the queue empty is pushed past lineFreeAt_; a later one is
    // pushed by finishTransmission() when the one ahead ends.
    if (outgoing_.empty())
        transmission.start = std::max(transmission.start, lineFreeAt_);
    outgoing_.push_back(std::move(transmission));
}

void LineDispatcher::pace(std::int64_t now)
{
    Transmission &tx = outgoing_.front();
    // The first piece of a split answer ends at splitAt; once pieceBegin is past 0, the piece runs
    // to the end of the bytes.
    const std::size_t pieceEnd = tx.splitAt != 0 && tx.pieceBegin == 0 ? tx.splitAt : tx.bytes.size();
    const std::size_t pieceLength = pieceEnd - tx.pieceBegin;
    std::size_t due;
    if (emulateLine_)
        due = std::min(pieceLength, timing_.answerBytesDue(tx.start, now));
    else
        due = now >= tx.start ? pieceLength : 0;
    // sent is an index into all the bytes, so only bytes due beyond those already written of this
    // piece are written.
    if (const std::size_t written = tx.sent - tx.pieceBegin; due > written) {
        port_.write(tx.bytes.data() + tx.sent, due - written);
        tx.sent = tx.pieceBegin + due;
    }
    if (tx.sent < pieceEnd) {
        // Bytes go in groups, as a receiving UART's FIFO hands them over, rather than one
        // wake-up per byte; the last byte still gets its exact time, so the piece ends when it
        // would on the wire.
        const std::size_t groupEnd = std::min(pieceLength, tx.sent - tx.pieceBegin + pacingGroup());
        // Example: a 40-byte piece with groups of 16 wakes next at the due time of byte 15, then
        // of byte 31. Without emulation it wakes at start, when the whole piece is due.
        tx.lookAt = emulateLine_ ? timing_.answerByteDue(tx.start, groupEnd - 1) : tx.start;
        return;
    }
    const std::int64_t end = emulateLine_ ? tx.start + timing_.bytesNs(pieceLength) : now;
    if (pieceEnd < tx.bytes.size()) {
        tx.pieceBegin = pieceEnd;
        // The second piece starts one gap after the first piece's last byte would leave the wire.
        tx.start = end + tx.gapNs;
        tx.lookAt = kAtOnce;
        return;
    }
    finishTransmission(end);
}

void LineDispatcher::finishTransmission(std::int64_t end)
{
    Responder *answered = outgoing_.front().answerOf;
    Talker *talked = outgoing_.front().talkerOf;
    outgoing_.pop_front();
    lineFreeAt_ = end;
    if (!outgoing_.empty())
        outgoing_.front().start = std::max(outgoing_.front().start, end);
    if (talked)
        talked->sent(end);
    if (!answered)
        return;
    // The speed is asked for only after an answer, before framing resumes, so the bytes that
    // follow are timed and written at the new speed.
    if (const auto speed = answered->speedChange()) {
        timing_ = LineTiming(*speed);
        port_.log("baud " + std::to_string(*speed));
        port_.setSpeed(*speed);
    }
    doneAnswering();
}

std::optional<std::int64_t> LineDispatcher::silenceAt() const
{
    // Silence matters only while bytes wait that the responders have seen and did not claim, and
    // no answer is in progress.
    if (answering_ || unframed_ || buffer_.empty())
        return std::nullopt;
    return lastByteNs_ + frameGapNs();
}

std::int64_t LineDispatcher::frameGapNs() const
{
    // The gap is the longer of 20 ms and four byte times.
    return std::max(kMinFrameGapNs, timing_.bytesNs(4));
}

std::size_t LineDispatcher::pacingGroup() const
{
    // kFifoTrigger bytes, or about a millisecond's worth at high speeds.
    return std::size_t(std::max<std::int64_t>(kFifoTrigger, kPacingStepNs / timing_.bytesNs(1)));
}

Moment LineDispatcher::momentAt(std::int64_t now) const
{
    // Seconds since the simulator started, alongside the wall-clock time.
    return Moment{double(now) / 1e9, port_.wallTime()};
}

void LineDispatcher::logBytes(const char *what, const Bytes &bytes)
{
    std::string line = what;
    // Room for a space, two hex digits and the terminator.
    char hex[4];
    for (const std::uint8_t byte : bytes) {
        std::snprintf(hex, sizeof hex, " %02x", byte);
        line += hex;
    }
    port_.log(line);
}

} // namespace tavro::sim
