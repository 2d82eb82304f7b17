#pragma once
// Who on the line gets which bytes, and what goes out on it when. Bytes read from the line are
// buffered and offered to the responders in turn; the first to claim a frame answers it once the
// frame has ended on the line, and the answer goes out paced at wire time when the line is
// emulated. Bytes no responder claims are dropped. Talkers' frames go out when they are due,
// paced the same way. One thing goes out at a time: an answer and a talker's frame never
// overlap, the later one waits for the line.
//
// No I/O and no clock of its own: the line server (or a test) tells it the time, hands it the
// bytes read, calls advance() by nextWake() at the latest, and carries out what it writes
// through a LinePort. Times are nanoseconds since the simulator started.
#include "fault_schedule.h"
#include "line_devices.h"
#include "line_timing.h"

#include <cstddef>
#include <cstdint>
#include <ctime>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace tavro::sim {

// The outside world as the dispatcher uses it.
class LinePort {
public:
    virtual ~LinePort() = default;
    virtual void write(const std::uint8_t *bytes, std::size_t length) = 0;
    // The line runs at this speed from now on; what was written before goes at the old one.
    virtual void setSpeed(std::uint32_t baud) = 0;
    virtual void log(const std::string &line) = 0;
    // Wall-clock seconds, for the moments the devices act at.
    virtual std::time_t wallTime() const = 0;
};

struct LineSettings {
    std::uint32_t baud = 9600;
    bool emulateLine = false; // pace requests, answers and talkers' frames at the wire time of baud
    FaultOptions faults;      // applied to every answer, whichever device gives it
};

class LineDispatcher {
public:
    LineDispatcher(const LineSettings &settings, LinePort &port);
    LineDispatcher(const LineDispatcher &) = delete;
    LineDispatcher &operator=(const LineDispatcher &) = delete;

    // Responders are asked in the order they were added; the first to claim a frame gets it.
    void addResponder(Responder &responder);
    // A talker is asked for its frame when it is due; the earliest due goes first.
    void addTalker(Talker &talker);

    // Bytes read from the line at now.
    void received(const std::uint8_t *bytes, std::size_t length, std::int64_t now);
    // Does everything due by now: framing, answering, writing.
    void advance(std::int64_t now);
    // When advance() has something to do next unless bytes come first; nothing: only when they do.
    std::optional<std::int64_t> nextWake(std::int64_t now) const;

    std::uint32_t baud() const { return timing_.baud(); }
    // The line was set to another speed from outside (a restored setting).
    void setBaud(std::uint32_t baud) { timing_ = LineTiming(baud); }

private:
    // A claimed frame, answered once its last byte is on the wire.
    struct Request {
        Responder *device = nullptr;
        Bytes frame;
        std::int64_t end = 0;
    };
    // Bytes going out, in one piece or, for an answer split on purpose, two.
    struct Transmission {
        Bytes bytes;
        Responder *answerOf = nullptr; // the device answering; none for a talker's frame
        Talker *talkerOf = nullptr;    // the talker sending; none for an answer
        std::size_t splitAt = 0;       // 0: one piece; else the first piece is [0, splitAt)
        std::int64_t gapNs = 0;        // between the pieces
        std::int64_t start = 0;        // of the current piece: its byte i is due i + 1 byte times later
        std::size_t pieceBegin = 0;
        std::size_t sent = 0;
        std::int64_t lookAt = 0; // when pacing next writes what is due
    };
    enum class Due { Nothing, Framing, Pacing, Answer, Silence, Talk };
    struct Event {
        Due what = Due::Nothing;
        std::int64_t at = 0;
        Talker *talker = nullptr; // for Talk
    };

    Event nextEvent(std::int64_t now) const;
    void take(const std::uint8_t *bytes, std::size_t length, std::int64_t now);
    void frameBuffered(std::int64_t now);
    void frameAtSilence(std::int64_t now);
    void claimFrame(Responder &device, std::size_t length, std::int64_t end);
    void discardBuffered();
    void answerRequest(std::int64_t now);
    void doneAnswering();
    void talk(Talker &talker, std::int64_t due, std::int64_t now);
    void queue(Transmission transmission);
    void pace(std::int64_t now);
    void finishTransmission(std::int64_t end);
    std::optional<std::int64_t> silenceAt() const;
    std::int64_t frameGapNs() const;
    std::size_t pacingGroup() const;
    Moment momentAt(std::int64_t now) const;
    void logBytes(const char *what, const Bytes &bytes);

    LinePort &port_;
    bool emulateLine_;
    LineTiming timing_;
    FaultSchedule faults_;
    std::vector<Responder *> responders_;
    std::vector<Talker *> talkers_;

    Bytes buffer_;                 // read from the line, not yet framed
    std::int64_t firstByteNs_ = 0; // arrival of the first buffered byte
    std::int64_t lastByteNs_ = 0;  // arrival of the last buffered byte
    bool unframed_ = false;        // the buffer changed since the responders last saw it
    // The device whose request is being answered, from its claim until the answer is out (or
    // not sent). Meanwhile nothing more is framed, and bytes read are held back.
    Responder *answering_ = nullptr;
    Bytes held_;
    std::optional<Request> request_;
    std::deque<Transmission> outgoing_; // the front one is on the line
    std::int64_t lineFreeAt_ = 0;       // end of the last transmission
};

} // namespace tavro::sim
