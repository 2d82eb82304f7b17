#pragma once
// The devices on the simulated line, as the line dispatcher sees them. A responder answers
// frames of its own; the dispatcher offers it the bytes buffered from the line, and each
// responder frames its own requests. A talker sends frames nobody asked for, on its own schedule.
#include "line_types.h"

#include <cstddef>
#include <cstdint>
#include <optional>

namespace tavro::sim {

// What a responder makes of the bytes buffered from the line.
struct FrameClaim {
    enum class Kind {
        NotMine,  // these bytes do not start a frame of this device
        NeedMore, // they may, once more bytes come
        Mine,     // the first `length` bytes are a complete frame of this device
    };
    Kind kind = Kind::NotMine;
    std::size_t length = 0;

    static FrameClaim notMine() { return {}; }
    static FrameClaim needMore() { return {Kind::NeedMore, 0}; }
    static FrameClaim mine(std::size_t length) { return {Kind::Mine, length}; }
};

class Responder {
public:
    virtual ~Responder() = default;

    // Whether the buffered bytes start with a complete frame of this device. silent: the line
    // has been quiet for a frame gap after these bytes, so nothing more of them is coming and
    // NeedMore counts as NotMine.
    virtual FrameClaim claim(const std::uint8_t *bytes, std::size_t length, bool silent) const = 0;

    // The answer to a frame this device claimed, once the frame has ended on the line.
    virtual Answer answer(const Bytes &frame, const Moment &moment) = 0;

    // Asked each time an answer of this device has gone out whole: a speed the line runs at from
    // now on, or nothing to keep the speed it has.
    virtual std::optional<std::uint32_t> speedChange() { return std::nullopt; }
};

class Talker {
public:
    virtual ~Talker() = default;

    // When this device next wants to send, in the dispatcher's time; nothing: no frame planned.
    // Asked with the present time whenever the dispatcher plans; the answer stands until take()
    // or sent().
    virtual std::optional<std::int64_t> nextDue(std::int64_t now) const = 0;

    // The frame due now; the talker plans its next one from here, later than now (or none, or
    // not before sent()). An empty frame sends nothing.
    virtual Bytes take(std::int64_t now, const Moment &moment) = 0;

    // Told once the frame take() gave has left the wire, at end: a talker that sends back to back
    // plans its next frame from here.
    virtual void sent(std::int64_t end) { (void)end; }
};

} // namespace tavro::sim
