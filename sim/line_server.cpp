#include "line_server.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>

#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace tavro::sim {
namespace {

constexpr std::int64_t kMs = 1'000'000;
// Pause after EIO or a hang-up on the line before looking again.
constexpr std::int64_t kLineErrorPauseNs = 50 * kMs;
// How long a write may wait for room in the line's buffer before the rest is given up.
constexpr int kWriteRoomMs = 200;

timespec toTimespec(std::int64_t ns)
{
    if (ns < 0)
        ns = 0;
    return timespec{time_t(ns / 1'000'000'000), long(ns % 1'000'000'000)};
}

speed_t speedConstant(std::uint32_t baud)
{
    switch (baud) {
    case 1200:
        return B1200;
    case 2400:
        return B2400;
    case 4800:
        return B4800;
    case 9600:
        return B9600;
    case 19200:
        return B19200;
    case 38400:
        return B38400;
    case 57600:
        return B57600;
    case 115200:
        return B115200;
    default:
        return B0;
    }
}

LineSettings lineSettings(const SimOptions &options)
{
    return LineSettings{options.baud, options.emulateLine, options.faults};
}

ChannelTalker::Runs channelRuns(const SimOptions &options)
{
    return options.channelOnly ? ChannelTalker::Runs::Always : ChannelTalker::Runs::WhileInformation;
}

} // namespace

std::int64_t MonotonicNs()
{
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return std::int64_t(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
}

LineServer::LineServer(int fd, bool realTty, const SimOptions &options, const sigset_t &waitMask)
    : fd_(fd), realTty_(realTty), verbose_(options.verbose), waitMask_(waitMask), startNs_(MonotonicNs()),
      stateFile_(options.stateFile), channelOnly_(options.channelOnly), instrument_(options.instrument),
      channel_(instrument_.instrument(), options.channel, channelRuns(options)),
      dispatcher_(lineSettings(options), *this)
{
    instrument_.onWritten([this] { saveState(); });
    indicator_.onWritten([this] { saveState(); });
    channel_.onLog([this](const std::string &line) { log(line); });
    if (!options.channelOnly)
        dispatcher_.addResponder(instrument_);
    if (options.indicator && !options.channelOnly)
        dispatcher_.addResponder(indicator_);
    if (options.channelOnly || options.channelOnLine)
        dispatcher_.addTalker(channel_);
    restoreState();
}

void LineServer::restoreState()
{
    if (stateFile_.empty())
        return;
    std::ifstream in(stateFile_);
    if (!in)
        return; // a first start: the file comes with the first write
    std::stringstream text;
    text << in.rdbuf();
    const std::size_t taken = instrument_.restoreState(text.str());
    // The indicator's configuration is kept whether or not the indicator is on the line this time.
    const std::size_t indicatorTaken = indicator_.RestoreState(text.str());
    log("state " + std::to_string(taken) + " words from " + stateFile_ +
        (indicatorTaken > 0 ? ", the indicator's configuration too" : ""));
    // A speed written before the restart is the speed the instrument talks at now; the channel
    // alone keeps its own.
    const std::uint32_t speed = instrument_.instrument().port1Speed();
    if (taken > 0 && !channelOnly_ && speed != dispatcher_.baud()) {
        dispatcher_.setBaud(speed);
        log("baud " + std::to_string(speed));
    }
}

void LineServer::saveState()
{
    if (stateFile_.empty())
        return;
    // Replaced in one step, so a stop in the middle never leaves half a file.
    const std::string temporary = stateFile_ + ".new";
    {
        std::ofstream out(temporary, std::ios::trunc);
        out << instrument_.instrument().SaveState();
        out << indicator_.SaveState();
        if (!out)
            return log("state not saved: cannot write " + temporary);
    }
    if (std::rename(temporary.c_str(), stateFile_.c_str()) != 0)
        log("state not saved: cannot replace " + stateFile_);
}

void LineServer::run(const volatile std::sig_atomic_t &stop)
{
    while (!stop) {
        // A stop signal arriving while the line is always ready stays pending (a wait that
        // returns ready does not deliver it), so look for it here too.
        sigset_t pending;
        if (sigpending(&pending) == 0 && (sigismember(&pending, SIGINT) == 1 || sigismember(&pending, SIGTERM) == 1))
            break;
        dispatcher_.advance(lineNow());
        pollfd pfd{fd_, POLLIN, 0};
        timespec timeout{};
        timespec *timeoutPtr = nullptr;
        if (const auto wake = dispatcher_.nextWake(lineNow())) {
            timeout = toTimespec(*wake - lineNow());
            timeoutPtr = &timeout;
        }
        const int ready = ppoll(&pfd, 1, timeoutPtr, &waitMask_);
        if (ready < 0) {
            if (errno != EINTR) {
                log(std::string("poll error: ") + std::strerror(errno));
                sleepUntil(MonotonicNs() + kLineErrorPauseNs, stop);
            }
            continue;
        }
        if (ready == 0)
            continue;
        const bool lineDown =
            (pfd.revents & POLLIN) ? !readAvailable() : (pfd.revents & (POLLHUP | POLLERR | POLLNVAL)) != 0;
        if (lineDown) {
            // Nobody holds the other side of the line (EIO, end of file, hang-up): a hung-up tty
            // stays ready to read, so look again only a little later instead of spinning; what
            // is due on the line meanwhile still goes out on time.
            dispatcher_.advance(lineNow());
            std::int64_t until = MonotonicNs() + kLineErrorPauseNs;
            if (const auto wake = dispatcher_.nextWake(lineNow()))
                until = std::min(until, startNs_ + *wake);
            sleepUntil(until, stop);
        }
    }
    // The energy counters ran on since the last request; keep what they count now.
    instrument_.runTo(Moment{double(lineNow()) / 1e9, wallTime()});
    saveState();
}

bool LineServer::readAvailable()
{
    const std::int64_t now = lineNow();
    std::uint8_t buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fd_, buffer, sizeof buffer);
        if (n > 0) {
            dispatcher_.received(buffer, std::size_t(n), now);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        return n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK);
    }
}

void LineServer::write(const std::uint8_t *bytes, std::size_t length)
{
    while (length > 0) {
        const ssize_t n = ::write(fd_, bytes, length);
        if (n > 0) {
            bytes += n;
            length -= std::size_t(n);
            continue;
        }
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0 && errno == EAGAIN) {
            pollfd pfd{fd_, POLLOUT, 0};
            if (::poll(&pfd, 1, kWriteRoomMs) > 0 && (pfd.revents & POLLOUT))
                continue;
        }
        log("tx lost " + std::to_string(length) + " bytes");
        return;
    }
}

void LineServer::setSpeed(std::uint32_t baud)
{
    if (!realTty_)
        return;
    termios tio{};
    if (const speed_t constant = speedConstant(baud); constant != B0 && tcgetattr(fd_, &tio) == 0) {
        tcdrain(fd_);
        cfsetspeed(&tio, constant);
        tcsetattr(fd_, TCSANOW, &tio);
    }
}

void LineServer::log(const std::string &line)
{
    if (!verbose_)
        return;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

std::time_t LineServer::wallTime() const
{
    return std::time(nullptr);
}

bool LineServer::sleepUntil(std::int64_t deadline, const volatile std::sig_atomic_t &stop)
{
    for (;;) {
        if (stop)
            return false;
        const std::int64_t left = deadline - MonotonicNs();
        if (left <= 0)
            return true;
        const timespec timeout = toTimespec(left);
        ppoll(nullptr, 0, &timeout, &waitMask_);
    }
}

std::int64_t LineServer::lineNow() const
{
    return MonotonicNs() - startNs_;
}

} // namespace tavro::sim
