#pragma once
// The program's window on the real serial port and timers against tavro-sim, started as the
// end-to-end tests start the simulator (tests/support/sim_process.h), and the event-loop helpers
// every measure shares.
#include "app_settings.h"
#include "main_window.h"
#include "port_resolver.h"
#include "qt_platform.h"
#include "qt_serial_port.h"
#include "sim_process.h"

#include <QStringList>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class MeasurePage;
class SettingsPage;
class QWidget;

namespace bench {

// A poll of the first page: the 8-byte request and the 129-byte answer of 62 registers.
constexpr double kRequestBytes = 8, kAnswerBytes = 129, kBitsPerByte = 10;

// The time bytes take on the wire at baud, in milliseconds.
double wireMs(int bytes, int baud);
// Polls per second the wire allows at baud, back to back.
double wireLimit(int baud);
// The simulator's arguments for a line paced at baud's wire time.
QStringList lineAt(int baud);

// Runs the event loop for ms milliseconds.
void runFor(int ms);
// Shows a window and waits until the platform has exposed it, so it paints as it does for a user.
void showExposed(QWidget &window);

// Messages the window would box, printed to stderr and counted.
class CountingSink : public tavro::MessageSink {
public:
    int count = 0;
    void show(const QString &text) override;
};

// The program's window on the real serial port and timers, against tavro-sim when started with it.
struct BenchWindow {
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("Tavro.ini"))};
    PortResolver resolver{settings, [] { return QStringList(); }};
    tavro::QtSerialPort port{resolver};
    tavro::QtTimerFactory timers;
    tavro::SystemClock clock;
    CountingSink messages;
    std::unique_ptr<tavro::test::SimProcess> sim;
    std::unique_ptr<MainWindow> window;

    // The window with its Comm1 on a simulator started with simArgs.
    bool start(const QStringList &simArgs);
    // The window with its Comm1 on device.
    void startOn(const QString &device);
    // The window alone, its Comm1 on no device.
    void startWithoutSimulator();
    ~BenchWindow();

    template <class P> P &pageOf() const
    {
        if (P *page = window->page<P>())
            return *page;
        missingPage(P::staticMetaObject.className());
    }
    SettingsPage &settingsPage() const;
    tavro::Link &link() const { return window->link(); }

private:
    [[noreturn]] static void missingPage(const char *className);
};

// "Авто опрос" at period 1 on the first page, started as a user starts it.
MeasurePage &startPollingAtPeriod1(BenchWindow &bench);
// Stops it again as a user does.
void stopPolling(MeasurePage &page);

// The window's answers to requests carrying tag, beside the window's own handler for it: checked
// runs when an answer has passed its CRC check, just before that handler would decode it (an
// exception answer gets no further); dispatched runs once the handler has decoded it. The watch
// ends with context.
void watchAnswers(tavro::Link &link, tavro::RequestTag tag, QObject *context, std::function<void()> checked,
                  std::function<void()> dispatched);

} // namespace bench
