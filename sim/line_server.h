#pragma once
// Serves the devices on an open tty: reads the line, hands what it reads to the dispatcher,
// sleeps until the dispatcher has something due, and carries out its writes and speed changes.
// On the line: the instrument, the external indicator unless left out, and the information
// channel when asked for; or the information channel alone (--channel-only).
#include "indicator_responder.h"
#include "information_channel.h"
#include "instrument_responder.h"
#include "line_dispatcher.h"
#include "sim_options.h"

#include <csignal>
#include <cstdint>
#include <string>

namespace tavro::sim {

class LineServer : private LinePort {
public:
    // fd: the line, non-blocking. waitMask: the signal mask under which waits run, so that
    // the stop signals (blocked elsewhere) can end them.
    LineServer(int fd, bool realTty, const SimOptions &options, const sigset_t &waitMask);

    // Runs until stop becomes nonzero, then keeps the state once more.
    void run(const volatile std::sig_atomic_t &stop);

private:
    void write(const std::uint8_t *bytes, std::size_t length) override;
    void setSpeed(std::uint32_t baud) override;
    void log(const std::string &line) override;
    std::time_t wallTime() const override;

    // Reads what the line holds; false when the line is down (EIO, end of file).
    bool readAvailable();
    void restoreState();
    void saveState();
    // Waits until the monotonic deadline; false when a stop signal came first.
    bool sleepUntil(std::int64_t deadline, const volatile std::sig_atomic_t &stop);
    // The dispatcher's time: nanoseconds since the start.
    std::int64_t lineNow() const;

    int fd_;
    bool realTty_;
    bool verbose_;
    sigset_t waitMask_;
    std::int64_t startNs_;
    std::string stateFile_;
    bool channelOnly_;
    InstrumentResponder instrument_;
    IndicatorResponder indicator_;
    ChannelTalker channel_;
    LineDispatcher dispatcher_;
};

std::int64_t MonotonicNs();

} // namespace tavro::sim
