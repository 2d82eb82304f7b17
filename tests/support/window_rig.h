#pragma once
// The real main window on test doubles: a scripted port, hand-fired timers, a hand-moved clock,
// recorded message boxes and a settings file of its own.
#include "app_settings.h"
#include "cp1251.h"
#include "current_outputs_sheet.h"
#include "display_sheet.h"
#include "energy_page.h"
#include "ext_dev_page.h"
#include "fakes.h"
#include "info_channel_page.h"
#include "main_params_sheet.h"
#include "main_window.h"
#include "measure_page.h"
#include "metrology_panel.h"
#include "scheme_ratios.h"
#include "scripted_files.h"
#include "settings_page.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <memory>

namespace tavro::test {

struct WindowRig {
    QTemporaryDir dir;
    FakeSerialPort port;
    FakeTimerFactory timers;
    FakeClock clock;
    RecordingMessages messages;
    ScriptedFileChooser files;
    AppSettings settings{dir.filePath(QStringLiteral("Tavro.ini"))};
    std::unique_ptr<MainWindow> window;

    // iniText is written to the settings file, in code page 1251, before the window starts.
    explicit WindowRig(const QString &iniText = QString())
    {
        if (!iniText.isNull()) {
            QFile f(settings.filePath());
            f.open(QIODevice::WriteOnly);
            f.write(toCp1251(iniText));
        }
        window = std::make_unique<MainWindow>(Platform{port, timers, clock, messages, settings, nullptr, &files});
    }
    ~WindowRig()
    {
        window.reset(); // before the port it listens to
    }
    FakeTimer *timer(const char *name) const { return timers.byName(QString::fromLatin1(name)); }
    // The link's own timers: the answer time-out and the request-sequence runner.
    FakeTimer *answerTimer() const { return timer("TimerWaitAnsw"); }
    FakeTimer *runner() const { return timer("TimerSetAuto"); }

    // The pages and the settings sheets; a page not entered yet is built when first asked for.
    template <class P> P *page() const { return window->page<P>(); }
    MeasurePage *TS_Tavro() const { return page<MeasurePage>(); }
    SettingsPage *TStuning() const { return page<SettingsPage>(); }
    ExtDevPage *TS_ExtDev() const { return page<ExtDevPage>(); }
    InfoChannelPage *sTabSheet4() const { return page<InfoChannelPage>(); }
    EnergyPage *sTabSheet8() const { return page<EnergyPage>(); }
    MainParamsSheet *MainParams() const { return TStuning()->MainParams; }
    DisplaySheet *Display() const { return TStuning()->Display; }
    SchemeRatiosArea *GroupBoxNetSchKp() const { return TStuning()->GroupBoxNetSchKp; }
    MetrologyPanel *Metrology() const { return TStuning()->Metrology; }
    CurrentOutputsSheet *CurrentOuts() const { return TStuning()->CurrentOuts; }
    Link &link() { return window->link(); }
    // A control of any page, every page built by then.
    template <class T = QWidget> T *find(const char *name) const
    {
        window->pages();
        return window->findChild<T *>(QString::fromLatin1(name));
    }
    QString iniBytesAsText() const
    {
        QFile f(settings.filePath());
        f.open(QIODevice::ReadOnly);
        return fromCp1251(f.readAll());
    }
};

} // namespace tavro::test
