#include "stepped_instrument.h"

#include <fcntl.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>

namespace bench {

namespace {

// The instrument's clock at the first answer and its step per answer: the step is a poll of a
// slow line, so every field changes from one answer to the next as it does there.
constexpr double kFirstUptime = 10.0, kUptimeStep = 0.1;
constexpr std::time_t kWallTime = 1700000000;
// Every request these runs send is a read of function 3: eight bytes.
constexpr int kRequestLength = 8;
// Long enough for a master under valgrind to be back in its event loop after sending.
constexpr int kPauseMs = 20;

bool makeRaw(int fd)
{
    termios tio{};
    if (tcgetattr(fd, &tio) != 0)
        return false;
    // Raw matters on the slave side: an echoing line would hand the answers back as requests.
    cfmakeraw(&tio);
    tio.c_cflag |= CLOCAL | CREAD;
    tio.c_cc[VMIN] = 1;
    tio.c_cc[VTIME] = 0;
    return tcsetattr(fd, TCSANOW, &tio) == 0;
}

} // namespace

SteppedInstrument::SteppedInstrument() : instrument_(tavro::sim::InstrumentConfig{})
{
    pause_.setSingleShot(true);
    pause_.setInterval(kPauseMs);
    QObject::connect(&pause_, &QTimer::timeout, [this] { answer(); });
}

SteppedInstrument::~SteppedInstrument()
{
    notifier_.reset();
    if (heldSlave_ >= 0)
        ::close(heldSlave_);
    if (line_ >= 0)
        ::close(line_);
}

bool SteppedInstrument::open()
{
    line_ = posix_openpt(O_RDWR | O_NOCTTY);
    char name[256];
    if (line_ < 0 || grantpt(line_) != 0 || unlockpt(line_) != 0 || ptsname_r(line_, name, sizeof name) != 0)
        return false;
    heldSlave_ = ::open(name, O_RDWR | O_NOCTTY);
    const int flags = fcntl(line_, F_GETFL);
    if (heldSlave_ < 0 || !makeRaw(heldSlave_) || !makeRaw(line_) || flags < 0 ||
        fcntl(line_, F_SETFL, flags | O_NONBLOCK) != 0)
        return false;
    devicePath_ = QString::fromLocal8Bit(name);
    notifier_ = std::make_unique<QSocketNotifier>(line_, QSocketNotifier::Read);
    QObject::connect(notifier_.get(), &QSocketNotifier::activated, notifier_.get(), [this] { serve(); });
    return true;
}

void SteppedInstrument::serve()
{
    char bytes[512];
    for (;;) {
        const ssize_t n = ::read(line_, bytes, sizeof bytes);
        if (n <= 0)
            break;
        pending_.append(bytes, qsizetype(n));
    }
    // One request at a time: a master sends the next only once it has the answer.
    while (answerDue_.isEmpty() && pending_.size() >= kRequestLength) {
        const tavro::sim::Moment moment{kFirstUptime + kUptimeStep * answers_, kWallTime};
        const tavro::sim::Answer answer =
            instrument_.handle(reinterpret_cast<const std::uint8_t *>(pending_.constData()), kRequestLength, moment);
        if (answer.bytes.empty()) { // not a request of ours: look for one a byte further
            pending_.remove(0, 1);
            continue;
        }
        pending_.remove(0, kRequestLength);
        ++answers_;
        answerDue_ = QByteArray(reinterpret_cast<const char *>(answer.bytes.data()), qsizetype(answer.bytes.size()));
        pause_.start();
    }
}

void SteppedInstrument::answer()
{
    if (::write(line_, answerDue_.constData(), std::size_t(answerDue_.size())) != ssize_t(answerDue_.size()))
        std::fprintf(stderr, "the instrument's answer did not go out whole\n");
    answerDue_.clear();
    serve(); // a request that came meanwhile
}

} // namespace bench
