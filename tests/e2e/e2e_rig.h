#pragma once
// The program's window on the real serial port against tavro-sim over a pseudo-terminal, with
// timers fired by the test. Waits are for bytes on the line, never for a time-out.
#include "app_settings.h"
#include "current_outputs_sheet.h"
#include "display_sheet.h"
#include "fakes.h"
#include "main_params_sheet.h"
#include "main_window.h"
#include "measure_page.h"
#include "metrology_panel.h"
#include "port_resolver.h"
#include "qt_serial_port.h"
#include "scheme_ratios.h"
#include "scripted_files.h"
#include "settings_page.h"
#include "sim_process.h"

#include <QByteArray>
#include <QDeadlineTimer>
#include <QLineEdit>
#include <QLocale>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <utility>

namespace tavro::test {

constexpr int kLineMs = 5000; // bound for bytes to cross the pseudo-terminal

// The real serial port, keeping the last frame the link put on it.
class RecordingSerialPort : public QtSerialPort {
public:
    using QtSerialPort::QtSerialPort;
    QByteArray lastFrame;
    void write(const std::uint8_t *bytes, int length) override
    {
        lastFrame = QByteArray(reinterpret_cast<const char *>(bytes), length);
        QtSerialPort::write(bytes, length);
    }
};

// Calls seen with each good answer to a request carrying tag, once the window's own handler has
// decoded it. The link keeps one handler per tag, so a test watches the answers beside it.
// The watch ends with context.
inline void WatchAnswers(Link &link, RequestTag tag, QObject *context, std::function<void(const Response &)> seen)
{
    auto accepted = std::make_shared<bool>(false);
    QObject::connect(&link, &Link::answerAccepted, context,
                     [&link, tag, accepted] { *accepted = link.SentTag() == tag; });
    QObject::connect(&link, &Link::exchangeEnded, context,
                     [&link, accepted, seen = std::move(seen)](ExchangeOutcome outcome) {
                         // Only these two end an exchange whose answer passed its check.
                         if (outcome != ExchangeOutcome::Answered && outcome != ExchangeOutcome::Exception)
                             return;
                         if (std::exchange(*accepted, false) && outcome == ExchangeOutcome::Answered)
                             seen(Response{link.RxBuf(), link.RxCount()});
                     });
}

struct EndToEndRig {
    QTemporaryDir dir;
    AppSettings settings{dir.filePath(QStringLiteral("Tavro.ini"))};
    PortResolver resolver{settings, [] { return QStringList(); }};
    RecordingSerialPort port{resolver};
    FakeTimerFactory timers;
    FakeClock clock;
    RecordingMessages messages;
    ScriptedFileChooser files;
    std::unique_ptr<SimProcess> sim;
    std::unique_ptr<MainWindow> window;

    bool start(const QStringList &simArgs)
    {
        if (!startSim(simArgs))
            return false;
        window = std::make_unique<MainWindow>(Platform{port, timers, clock, messages, settings, &resolver, &files});
        return true;
    }
    bool startSim(const QStringList &simArgs)
    {
        sim = std::make_unique<SimProcess>(simArgs + QStringList{QStringLiteral("--verbose")});
        if (!sim->start()) {
            qWarning() << sim->errorString();
            return false;
        }
        resolver.setOverrides({{1, sim->devicePath()}});
        return true;
    }
    ~EndToEndRig() { window.reset(); }
    Link &link() { return window->link(); }

    // The pages and the settings sheets; a page not entered yet is built when first asked for.
    template <class P> P *pageOf() const { return window->page<P>(); }
    MeasurePage *TS_Tavro() const { return pageOf<MeasurePage>(); }
    SettingsPage *TStuning() const { return pageOf<SettingsPage>(); }
    MainParamsSheet *MainParams() const { return TStuning()->MainParams; }
    DisplaySheet *Display() const { return TStuning()->Display; }
    SchemeRatiosArea *GroupBoxNetSchKp() const { return TStuning()->GroupBoxNetSchKp; }
    MetrologyPanel *Metrology() const { return TStuning()->Metrology; }
    CurrentOutputsSheet *CurrentOuts() const { return TStuning()->CurrentOuts; }
    MeasurePage &page() { return *TS_Tavro(); }

    FakeTimer *timer(const char *name) { return timers.byName(QString::fromLatin1(name)); }
    void fireTimeout() { timer("TimerWaitAnsw")->fire(); }
    // Waits for the outstanding exchange to end with an answer; false at once when the
    // simulator reports that it left this request unanswered (the test then fires the time-out).
    bool answered()
    {
        const QDeadlineTimer deadline(kLineMs);
        while (link().WaitAnsw() && !deadline.hasExpired()) {
            if (sim->waitForLine(QStringLiteral("drop"), 0))
                return false;
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 5);
        }
        return !link().WaitAnsw();
    }
    double shown(QLineEdit *field) const { return QLocale().toDouble(field->text()); }
};

} // namespace tavro::test
