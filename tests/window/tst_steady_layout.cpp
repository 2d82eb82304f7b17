// The window holds its layout still: a change of skin and back lays the settings sheets out as a
// fresh start does, and nothing on a sheet moves while a cycle starts, runs and stops (captions
// change, lamps come and go, the calibration panel appears).
#include "connection_strip.h"
#include "current_outputs_sheet.h"
#include "frame_util.h"
#include "measure_page.h"
#include "metrology_panel.h"
#include "settings_page.h"
#include "skins.h"
#include "window_rig.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QtTest>

#include <functional>

using namespace tavro;
using namespace tavro::test;

namespace {

// A widget by its object name, or else a caption by its text, on root.
QWidget *widgetOn(QWidget *root, const QString &nameOrCaption)
{
    // findChild searches all descendants, and an object name wins over a caption. So a label whose
    // text equals the name of some other widget is never reached by its caption.
    if (auto *named = root->findChild<QWidget *>(nameOrCaption))
        return named;
    // Only QLabel texts are matched, and they must match exactly. When two labels carry the same
    // text, the first that findChildren returns wins.
    for (QLabel *label : root->findChildren<QLabel *>())
        if (label->text() == nameOrCaption)
            return label;
    // A null here makes nothingMovesWhileACycleRuns fail, with the searched name as its message.
    return nullptr;
}

// Where w sits in the window, once every pending layout has been done.
QRect placeOf(const QWidget *w)
{
    // Posted layout requests are delivered first, so a move caused by a caption or lamp change
    // shows in the geometry before it is read.
    QApplication::sendPostedEvents();
    // The position is taken relative to the top-level window, so a widget counts as moved when any
    // of its parents moves, even if it stays put inside its own parent.
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

QString describe(const QRect &r)
{
    // For example, QRect(10, 20, 30, 40) reads "(10, 20) 30 x 40".
    return QStringLiteral("(%1, %2) %3 x %4").arg(r.x()).arg(r.y()).arg(r.width()).arg(r.height());
}

// Picks a skin the way the user does: "Скины", then the look in the selector.
void chooseSkin(MainWindow &w, const QString &skin)
{
    // The selector is hidden until the button is clicked, so the click happens only while it is
    // hidden.
    if (!w.sComboBoxSkin->isVisible())
        w.sBitBtn1->click();
    w.sComboBoxSkin->setCurrentText(skin);
    // setCurrentText does not emit activated, which Qt sends only for user choices. The signal is
    // emitted by hand so the handler a user's pick would run actually runs.
    emit w.sComboBoxSkin->activated(w.sComboBoxSkin->currentIndex());
}

// Every named widget of each settings sheet, as the window lays them out, sheet by sheet.
QMap<QString, QRect> settingsSheetPlaces(WindowRig &rig)
{
    // The settings page is made current first; otherwise none of its sheets is visible and the
    // isVisible filter below would drop every widget.
    SettingsPage &page = *rig.TStuning();
    rig.window->PageControl1->setCurrentWidget(&page);
    QMap<QString, QRect> places;
    for (QWidget *sheet : {page.TSSetParam, page.sTabSetInd, page.TSSetMetrol, page.TSSetCurrent}) {
        page.PageControlSetAllParam->setCurrentWidget(sheet);
        // The strip sits outside the sheets and is stored under one key, so the place recorded on
        // the last sheet is the one that remains.
        places.insert(QStringLiteral("Связь strip"), placeOf(page.GroupBoxLinkTuning));
        // Only named widgets that are visible on the current sheet and not Qt-internal ("qt_") are
        // kept. Keys carry the sheet's name, so one name on two sheets stays two entries.
        for (QWidget *w : sheet->findChildren<QWidget *>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith(QLatin1String("qt_")) && w->isVisible())
                places.insert(sheet->objectName() + QLatin1Char('/') + w->objectName(), placeOf(w));
    }
    return places;
}

// 124 bytes hold 31 values of 4 bytes each.
const QByteArray kNoValues(124, '\0'); // the 31 measured values, all 0

} // namespace

// Each test builds a fresh WindowRig, with a fake serial port and fake timers, and compares widget
// places before and after: a skin switch and back, or each step of a cycle.
class TestSteadyLayout : public QObject {
    Q_OBJECT

    // The steps of a cycle as the user and the instrument take them; check runs after each.
    static void runCycle(WindowRig &rig, const QString &cycle, const std::function<void(const QString &)> &check)
    {
        FakeSerialPort &port = rig.port;
        // The first step that moves something ends the cycle: its message says where.
        auto at = [&check](const QString &step) {
            check(step);
            return !QTest::currentTestFailed();
        };
        if (cycle == QLatin1String("metrology")) {
            MetrologyPanel &m = *rig.Metrology();
            m.BitBtnSetNet->click();
            if (!at(QStringLiteral("scheme asked")))
                return;
            port.receive(readAnswer(1, bytes({0, 0}))); // four-wire
            if (!at(QStringLiteral("running: \"   Стоп\"")))
                return;
            // Fires the runner's pending step. QVERIFY in this void function returns from runCycle
            // if nothing was pending.
            QVERIFY(rig.runner()->fire());
            if (!at(QStringLiteral("ratios asked, lamp lit")))
                return;
            // Sixteen zero bytes stand for the ratios the cycle asked for.
            port.receive(readAnswer(1, QByteArray(16, '\0')));
            QVERIFY(rig.TStuning()->PageControl2or3Elem->isVisible());
            if (!at(QStringLiteral("calibration panel shown, lamp out")))
                return;
            QVERIFY(rig.runner()->fire());
            if (!at(QStringLiteral("values asked")))
                return;
            port.receive(readAnswer(1, kNoValues));
            if (!at(QStringLiteral("values shown")))
                return;
            m.BitBtnSetNet->click();
            QVERIFY(!m.NetActive);
            if (!at(QStringLiteral("stopped")))
                return;
        } else if (cycle == QLatin1String("current outputs")) {
            CurrentOutputsSheet &c = *rig.CurrentOuts();
            c.sBitBtnSetCurr->click();
            if (!at(QStringLiteral("start asked")))
                return;
            // Reading back 1 is taken as a started output, which the check on CurrActive confirms.
            port.receive(readAnswer(1, bytes({0, 1})));
            QVERIFY(c.CurrActive);
            if (!at(QStringLiteral("running: \"   Стоп\", lamp lit")))
                return;
            QVERIFY(rig.runner()->fire());
            if (!at(QStringLiteral("mode written")))
                return;
            port.receive(port.lastFrame()); // a function-6 write is echoed
            if (!at(QStringLiteral("mode confirmed, lamp out")))
                return;
            c.sBitBtnSetCurr->click();
            QVERIFY(!c.CurrActive);
            if (!at(QStringLiteral("stopped")))
                return;
        } else {
            MeasurePage &p = *rig.TS_Tavro();
            // Auto mode is set before Start, so the cycle polls rather than reading once.
            p.CheckBoxAuto->setChecked(true);
            p.BitBtnStart->click();
            if (!at(QStringLiteral("polling: \"     Стoп\"")))
                return;
            port.receive(readAnswer(1, kNoValues));
            if (!at(QStringLiteral("answered")))
                return;
            p.BitBtnStart->click();
            if (!at(QStringLiteral("stopped")))
                return;
        }
    }

private slots:
    void aSkinSwitchAndBackLaysOutAsAFreshStart_data()
    {
        QTest::addColumn<QString>("skin");
        QTest::addColumn<QString>("other");
        // Each row starts with one skin, goes to the other and returns, so both directions of a
        // switch are exercised across the rows.
        QTest::newRow("Neutral, Terminal4bit and back") << "Neutral (internal)"
                                                        << "Terminal4bit (internal)";
        QTest::newRow("Terminal4bit, Wood and back") << "Terminal4bit (internal)"
                                                     << "Wood (internal)";
        QTest::newRow("ios4, Garnet and back") << "ios4 (internal)"
                                               << "Garnet (internal)";
    }
    void aSkinSwitchAndBackLaysOutAsAFreshStart()
    {
        QFETCH(QString, skin);
        QFETCH(QString, other);
        // The application-wide style sheet outlives each row's window; clearing it keeps the
        // previous row's skin from affecting this fresh start.
        qApp->setStyleSheet(QString()); // as in a program that has not shown a skin yet
        // The settings text names the starting skin, so the window loads it as a saved choice.
        WindowRig rig(QStringLiteral("[Скины]\nSkinName=%1\n").arg(skin));
        rig.window->show();
        QCOMPARE(CurrentSkin(), skin);
        const QMap<QString, QRect> fresh = settingsSheetPlaces(rig);
        // A floor on the count, so a layout that lost most of its widgets cannot pass by comparing
        // two near-empty maps.
        QVERIFY(fresh.size() > 40);

        chooseSkin(*rig.window, other);
        QCOMPARE(CurrentSkin(), other);
        chooseSkin(*rig.window, skin);
        QCOMPARE(CurrentSkin(), skin);

        const QMap<QString, QRect> after = settingsSheetPlaces(rig);
        // Keys are compared first, so a widget that appears or vanishes fails here before any
        // position is compared.
        QCOMPARE(after.keys(), fresh.keys());
        for (auto it = fresh.cbegin(); it != fresh.cend(); ++it)
            QVERIFY2(after.value(it.key()) == it.value(),
                     qPrintable(QStringLiteral("%1: %2 fresh, %3 after the switch")
                                    .arg(it.key(), describe(it.value()), describe(after.value(it.key())))));
    }

    void nothingMovesWhileACycleRuns_data()
    {
        QTest::addColumn<QString>("cycle");
        QTest::addColumn<QString>("widget");
        // Rows mix captions and object names; widgetOn resolves either.
        for (const char *w :
             {"Установить связь:", "BitBtnSetNet", "ApdStatusLight1", "Сохранить изменения:", "BitBtnSeveSetInfo"})
            QTest::addRow("metrology: %s", w) << "metrology" << QString::fromUtf8(w);
        for (const char *w : {"Установить связь:", "sBitBtnSetCurr", "ApdStatusLight2", "Сохранить изменения:",
                              "BitBtnSeveHwCurrInfo", "sRadioGroupHwCurr", "sDecimalSpinEditCurr1"})
            QTest::addRow("current outputs: %s", w) << "current outputs" << QString::fromUtf8(w);
        for (const char *w : {"BitBtnStart", "CheckBoxAuto", "ApdStatusLight3"})
            QTest::addRow("polling: %s", w) << "polling" << QString::fromUtf8(w);
    }
    void nothingMovesWhileACycleRuns()
    {
        QFETCH(QString, cycle);
        QFETCH(QString, widget);
        WindowRig rig;
        MainWindow &w = *rig.window;
        w.show();
        SettingsPage &page = *rig.TStuning();
        QWidget *sheet = rig.TS_Tavro();
        // The polling cycle watches the measure page itself; the other two watch one sheet of the
        // settings page, which must be current to be laid out.
        if (cycle != QLatin1String("polling")) {
            sheet = cycle == QLatin1String("metrology") ? page.TSSetMetrol : page.TSSetCurrent;
            w.PageControl1->setCurrentWidget(&page);
            page.PageControlSetAllParam->setCurrentWidget(sheet);
        }
        QWidget *watched = widgetOn(sheet, widget);
        QVERIFY2(watched, qPrintable(widget));
        const QRect idle = placeOf(watched);
        // An empty rectangle would mean the widget was never laid out, and comparing against it
        // would prove nothing.
        QVERIFY(!idle.isEmpty());

        runCycle(rig, cycle, [&](const QString &step) {
            const QRect now = placeOf(watched);
            QVERIFY2(now == idle,
                     qPrintable(QStringLiteral("%1: %2 idle, %3").arg(step, describe(idle), describe(now))));
        });
        // A cycle that ran as the user expects shows no message box.
        QVERIFY(rig.messages.shown.isEmpty());
    }
};

// QTEST_MAIN creates the QApplication that the widgets and style sheets need.
QTEST_MAIN(TestSteadyLayout)
#include "tst_steady_layout.moc"
