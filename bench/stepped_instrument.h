#pragma once
// The simulator's instrument served by this process on a pseudo-terminal, its clock stepping 100 ms
// with every answer instead of following the wall clock: a master polling it reads the same values
// in the same order in every run, however fast or slow it runs. Each answer goes out whole, in one
// write, a fixed pause after its request, so the master is always waiting for it when it comes, as
// on a line. For counting instructions, where the values shown decide what the window does and
// how the bytes come decides how often the master wakes.
#include "instrument.h"

#include <QByteArray>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>

#include <memory>

namespace bench {

class SteppedInstrument {
public:
    SteppedInstrument();
    SteppedInstrument(const SteppedInstrument &) = delete;
    SteppedInstrument &operator=(const SteppedInstrument &) = delete;
    ~SteppedInstrument();

    // Opens the pseudo-terminal; it answers while the event loop runs. False when it cannot.
    bool open();
    QString devicePath() const { return devicePath_; }
    int answers() const { return answers_; }

private:
    void serve();
    void answer();

    tavro::sim::Instrument instrument_;
    int line_ = -1;      // the master side, which this process serves
    int heldSlave_ = -1; // kept open so the master stays usable while a client closes and reopens it
    QString devicePath_;
    std::unique_ptr<QSocketNotifier> notifier_;
    QByteArray pending_;   // request bytes not yet answered
    QByteArray answerDue_; // the answer the pause holds back
    QTimer pause_;
    int answers_ = 0;
};

} // namespace bench
