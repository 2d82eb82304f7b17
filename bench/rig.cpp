/*
 * Gives the measures their shared tools: wire-time arithmetic, timed event loops, a BenchWindow
 * that starts the simulator, points logical port 1 at its device and only then builds the window,
 * polling started and stopped through the page's own buttons, and watchAnswers, which pairs two
 * link signals to report one tagged answer.
 */
#include "rig.h"

#include "measure_page.h"
#include "settings_page.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <QWindow>

#include <cstdio>
#include <cstdlib>
#include <utility>

using namespace tavro;

namespace bench {

double wireMs(int bytes, int baud)
{
    // 137 bytes at 9600 baud take 1000 * 137 * 10 / 9600, about 142.7 ms.
    return 1000.0 * bytes * kBitsPerByte / baud;
}

double wireLimit(int baud)
{
    // At 9600 baud one poll of 8 + 129 bytes allows 9600 / 1370, about 7.01 polls per second; at
    // 38400, about 28.03.
    return baud / (kBitsPerByte * (kRequestBytes + kAnswerBytes));
}

QStringList lineAt(int baud)
{
    return {QStringLiteral("--emulate-line"), QStringLiteral("--baud"), QString::number(baud)};
}

void runFor(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void showExposed(QWidget &window)
{
    window.show();
    const QDeadlineTimer deadline(3000);
    // Polls in 20 ms slices for at most 3 s and returns either way, so a window never exposed goes
    // on unexposed.
    while (!(window.windowHandle() && window.windowHandle()->isExposed()) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
}

void CountingSink::show(const QString &text)
{
    ++count;
    std::fprintf(stderr, "message: %s\n", qPrintable(text));
}

bool BenchWindow::start(const QStringList &simArgs)
{
    sim = std::make_unique<test::SimProcess>(simArgs);
    if (!sim->start()) {
        std::fprintf(stderr, "%s\n", qPrintable(sim->errorString()));
        return false;
    }
    // The resolver override is set before startWithoutSimulator builds the window.
    startOn(sim->devicePath());
    return true;
}

void BenchWindow::startOn(const QString &device)
{
    resolver.setOverrides({{1, device}});
    startWithoutSimulator();
}

void BenchWindow::startWithoutSimulator()
{
    window = std::make_unique<MainWindow>(Platform{port, timers, clock, messages, settings, &resolver});
}

BenchWindow::~BenchWindow()
{
    window.reset(); // the window closes its port before the simulator ends
}

SettingsPage &BenchWindow::settingsPage() const
{
    return pageOf<SettingsPage>();
}

void BenchWindow::missingPage(const char *className)
{
    std::fprintf(stderr, "the window has no page %s\n", className);
    // pageOf returns a reference, so a missing page ends the run here rather than return.
    std::abort();
}

MeasurePage &startPollingAtPeriod1(BenchWindow &bench)
{
    MeasurePage &page = bench.pageOf<MeasurePage>();
    page.EditAuto->setText(QStringLiteral("1"));
    page.CheckBoxAuto->setChecked(true);
    // The period and the check box are set before the click, so the start sees period 1 with auto
    // polling on.
    page.BitBtnStart->click();
    return page;
}

void stopPolling(MeasurePage &page)
{
    // The same button that started the polling is clicked again.
    page.BitBtnStart->click();
}

void watchAnswers(Link &link, RequestTag tag, QObject *context, std::function<void()> checked,
                  std::function<void()> dispatched)
{
    // The flag carries between the two signals: answerAccepted marks whether the accepted answer
    // is ours, and exchangeEnded takes it back with std::exchange, so each accepted answer runs
    // dispatched at most once, and an Exception outcome clears it without running it. Both
    // connections end with context; link must outlive it, being captured by reference.
    auto ours = std::make_shared<bool>(false);
    QObject::connect(&link, &Link::answerAccepted, context, [&link, tag, ours, checked = std::move(checked)] {
        *ours = link.SentTag() == tag;
        if (*ours && checked)
            checked();
    });
    QObject::connect(&link, &Link::exchangeEnded, context,
                     [ours, dispatched = std::move(dispatched)](ExchangeOutcome outcome) {
                         // Only these two end an exchange whose answer passed its check.
                         if (outcome != ExchangeOutcome::Answered && outcome != ExchangeOutcome::Exception)
                             return;
                         if (std::exchange(*ours, false) && outcome == ExchangeOutcome::Answered && dispatched)
                             dispatched();
                     });
}

} // namespace bench
