// The metrology cycle and the calibration writes in the real main window on test doubles, with
// the scheme and ratio area above it on the metrology sheet; the value-entry dialog; the value texts.
#include "frame_util.h"
#include "metrology_panel.h"
#include "numbers.h"
#include "scheme_ratios.h"
#include "settings_page.h"
#include "status_lamp.h"
#include "value_entry_dialog.h"
#include "window_rig.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QtTest>

#include <cmath>
#include <limits>
#include <map>
#include <memory>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kSlave = 5;

QByteArray single(float v)
{
    std::uint8_t b[4];
    FloatToBytes(v, b);
    return QByteArray(reinterpret_cast<const char *>(b), 4);
}

QByteArray word(int w)
{
    return bytes({(w >> 8) & 0xFF, w & 0xFF});
}

QByteArray read03(int reg, int count)
{
    return withCrc(bytes({kSlave, 0x03, reg >> 8, reg & 0xFF, 0, count}));
}

QByteArray write06(int reg, int value)
{
    return withCrc(bytes({kSlave, 0x06, reg >> 8, reg & 0xFF, value >> 8, value & 0xFF}));
}

QByteArray write16Float(int reg, float value)
{
    return withCrc(bytes({kSlave, 0x10, reg >> 8, reg & 0xFF, 0x00, 0x02, 0x04}) + single(value));
}

QByteArray write16Answer(int reg)
{
    return withCrc(bytes({kSlave, 0x10, reg >> 8, reg & 0xFF, 0x00, 0x02}));
}

// The 62 registers of the measured values; the singles not given are 0.
QByteArray measured(const std::map<int, float> &values)
{
    QByteArray data;
    for (int k = 0; k < 31; ++k) {
        const auto it = values.find(k);
        data += single(it == values.end() ? 0.0f : it->second);
    }
    return data;
}

QByteArray ratios(float u, float uSec, float i, float iSec)
{
    return single(u) + single(uSec) + single(i) + single(iSec);
}

// A text with a point as the screen shows it: with the locale's decimal separator.
// A value text in the locale's form; zero is the fixed "0.0" in every locale.
QString local(QString text)
{
    if (text == QLatin1String("0.0"))
        return text;
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

// The window system's activation of a window, as the platform delivers it: no clock involved.
void activate(QWidget *window)
{
    window->activateWindow();
    QCoreApplication::processEvents();
}

Response responseOf(const QByteArray &frame)
{
    return Response{reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())};
}

const QString kStart = QStringLiteral("   Старт");
const QString kStop = QStringLiteral("   Стоп");

// The real main window on the test doubles, on the metrology sheet of "Настройка" as the user
// has it when starting the cycle, with the instrument at logical number kSlave.
struct Rig : WindowRig {
    SettingsPage &page = *TStuning();
    MetrologyPanel &panel = *Metrology();
    SchemeRatiosArea &area = *GroupBoxNetSchKp();
    QTabWidget &tabs = *page.PageControl2or3Elem;
    QWidget *tab3 = page.TabSheet3; // four-wire panel
    QWidget *tab4 = page.TabSheet4; // three-wire panel
    QProgressBar &progress = *window->sProgressBarSchKp;

    Rig()
    {
        page.Edit2->setText(QString::number(kSlave));
        window->PageControl1->setCurrentWidget(&page);
        page.PageControlSetAllParam->setCurrentWidget(page.TSSetMetrol);
    }

    // The settings page's logical number holds this text, whatever the window's checks would make of it.
    void setLogicalNumber(const QString &text)
    {
        const QSignalBlocker quiet(page.Edit2);
        page.Edit2->setText(text);
    }

    int sent() const { return int(port.written.size()); }
    const TInquiry *step() { return link().runner().StepInquiry(); }
    // The runner's next tick sends this request, whatever time-out it waits with.
    bool stepIs(const TInquiry &request) { return step() && WithTimeout(*step(), request.TimeoutMs) == request; }
    int retries() { return link().runner().StepRetry(); }
    bool writePending() { return link().runner().WritePending(); }

    // A control of the metrology sheet (both panels and the bottom row), by name.
    template <class T> T *onSheet(const QString &name) const { return page.TSSetMetrol->findChild<T *>(name); }

    // The rest of the program as the cycle leaves it: the other pages, the main-parameter sheet, "Выход".
    bool otherPagesUsable() const
    {
        return TS_Tavro()->isEnabled() && TS_ExtDev()->isEnabled() && sTabSheet4()->isEnabled() &&
               sTabSheet8()->isEnabled() && MainParams()->isEnabled();
    }
    bool otherPagesLocked() const
    {
        return !TS_Tavro()->isEnabled() && !TS_ExtDev()->isEnabled() && !sTabSheet4()->isEnabled() &&
               !sTabSheet8()->isEnabled() && !MainParams()->isEnabled();
    }
    bool exitEnabled() const { return window->BitBtnExit->isEnabled(); }

    // Start, scheme word, ratios: the runner is left polling, the first poll not yet sent.
    void startCycle(int scheme, float uMax, float iMax)
    {
        panel.BitBtnSetNet->click();
        port.receive(readAnswer(kSlave, word(scheme)));
        runner()->fire();
        port.receive(readAnswer(kSlave, ratios(uMax, 100, iMax, 5)));
    }

    // One poll, answered with these values.
    void poll(const std::map<int, float> &values)
    {
        QVERIFY(runner()->fire());
        QCOMPARE(port.lastFrame(), read03(0, 62));
        port.receive(readAnswer(kSlave, measured(values)));
    }

    bool calibControlsEnabled() const
    {
        // As they would be with the main window usable: the dialog may have disabled it.
        QWidget *w = window.get();
        return panel.Button3Uan->isEnabledTo(w) && panel.Button2Ubn->isEnabledTo(w) &&
               panel.UpDownPa0->isEnabledTo(w) && panel.UpDownPsc1->isEnabledTo(w);
    }
    bool calibControlsDisabled() const
    {
        QWidget *w = window.get();
        return !panel.Button3Uan->isEnabledTo(w) && !panel.Button2Ubn->isEnabledTo(w) &&
               !panel.UpDownPa0->isEnabledTo(w) && !panel.UpDownPsc1->isEnabledTo(w);
    }

    // The instrument confirms the last write: an echo for function 6, the short answer for 16.
    void confirmLast()
    {
        const QByteArray last = port.lastFrame();
        if (last.at(1) == 0x06)
            port.receive(last);
        else
            port.receive(write16Answer((std::uint8_t(last.at(2)) << 8) | std::uint8_t(last.at(3))));
    }
};

} // namespace

class TestMetrology : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QLocale::setDefault(QLocale(QLocale::Russian, QLocale::Russia)); }

    void startState();
    void startSendsSchemeRequest();
    void startWithBadLogicalNumberChangesNothing();
    void startWithoutPortKeepsPagesUsable();
    void cycleReadsRatiosThenPolls();
    void cycleStaysWithTheNumberItStartedWith();
    void schemeWordChoosesPanel_data();
    void schemeWordChoosesPanel();
    void showNetValues();
    void checkNominal_data();
    void checkNominal();
    void nominalZeroShowsZero();
    void calibrationWrite_data();
    void calibrationWrite();
    void pendingWriteKeepsItsPlace();
    void writeAskedForDuringAPollGoesNext_data();
    void writeAskedForDuringAPollGoesNext();
    void writesGoToTheNumberTheCycleStartedWith_data();
    void writesGoToTheNumberTheCycleStartedWith();
    void failedStartEndsTheCycle_data();
    void failedStartEndsTheCycle();
    void settingsSheetStopsRunner_data();
    void settingsSheetStopsRunner();
    void stopButtonEndsCycle();
    void tenFailuresEndCycle();
    void exceptionAnswerGivesControlsBack();
    void hostileAnswers_data();
    void hostileAnswers();

    void dialogLayout();
    void dialogSlots_data();
    void dialogSlots();
    void doubleClickOpensDialog();
    void dialogGuards();
    void dialogFocusFromOtherWindows_data();
    void dialogFocusFromOtherWindows();
    void enterConfirmsWithoutClosing();
    void secondEnterAfterTheErrorWritesNothing();
    void activationCopiesTheSourceAgain_data();
    void activationCopiesTheSourceAgain();
    void clickOnEnterWithAnEmptiedEditWritesNothing();
    void badTextAtConfirmationWritesNothing_data();
    void badTextAtConfirmationWritesNothing();
    void closingGivesMainWindowBack();
};

// ---- the cycle --------------------------------------------------------------------------------

void TestMetrology::startState()
{
    Rig rig;
    MetrologyPanel &p = rig.panel;
    QCOMPARE(p.objectName(), QStringLiteral("MetrologyPanel"));
    QVERIFY(rig.tabs.isHidden());
    QVERIFY(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab3)));
    QVERIFY(!rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab4)));
    QVERIFY(!p.ApdStatusLight1->isInSight());
    QCOMPARE(p.ApdStatusLight1->parentWidget(), static_cast<QWidget *>(&p));
    QVERIFY(!p.BitBtnSeveSetInfo->isEnabled());
    QVERIFY(p.BitBtnSeveSetInfo->text().isEmpty());
    QCOMPARE(p.BitBtnSetNet->text(), kStart);
    QVERIFY(rig.calibControlsEnabled());
    QVERIFY(!p.NetActive);
    QVERIFY(!rig.writePending());
    QCOMPARE(p.Form2->objectName(), QStringLiteral("Form2"));
    QVERIFY(p.Form2->isHidden());
    QVERIFY(rig.otherPagesUsable() && rig.exitEnabled());
    QVERIFY(rig.port.written.isEmpty());
    QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.join('\n')));

    const QStringList fourWire{"StaticTextUan", "StaticTextUbn", "StaticTextUcn", "Button3Uan",    "Button3Ubn",
                               "Button3Ucn",    "StaticTextIa3", "StaticTextIb3", "StaticTextIc3", "Button3Ian",
                               "Button3Ibn",    "Button3Icn",    "StaticTextPa",  "StaticTextPb",  "StaticTextPc",
                               "StaticTextP",   "StaticTextPa_", "StaticTextPb_", "StaticTextPc_", "StaticTextP_",
                               "UpDownPa1",     "UpDownPb1",     "UpDownPc1",     "UpDownPa0",     "UpDownPb0",
                               "UpDownPc0"};
    const QStringList threeWire{"StaticTextUab", "StaticTextUbc", "StaticTextUca", "Button2Uan",   "Button2Ubn",
                                "StaticTextIa2", "StaticTextIb2", "StaticTextIc2", "StaticTextPs", "StaticTextQs",
                                "UpDownPsa1",    "UpDownPsa0",    "UpDownPsc1",    "UpDownPsc0"};
    for (const QString &name : fourWire)
        QVERIFY2(rig.tab3->findChild<QWidget *>(name), qPrintable(name));
    for (const QString &name : threeWire)
        QVERIFY2(rig.tab4->findChild<QWidget *>(name), qPrintable(name));
    for (QPushButton *b : {p.Button3Uan, p.Button3Icn, p.Button2Uan, p.Button2Ubn})
        QCOMPARE(b->text(), QStringLiteral("Ввод"));
    QVERIFY(p.findChild<QPushButton *>(QStringLiteral("BitBtnSetNet")));
    QVERIFY(p.findChild<QPushButton *>(QStringLiteral("BitBtnSeveSetInfo")));
}

void TestMetrology::startSendsSchemeRequest()
{
    Rig rig;
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), 1);
    QCOMPARE(rig.port.lastFrame(), read03(528, 1));
    QVERIFY(rig.stepIs(rig.panel.InqSchemeStart));
    QCOMPARE(rig.runner()->interval(), 1000);
    QVERIFY(!rig.panel.NetActive);
    QVERIFY(rig.panel.BitBtnSeveSetInfo->isEnabled());
    QVERIFY(rig.otherPagesLocked());
    QVERIFY(!rig.exitEnabled());
    QVERIFY(rig.page.isEnabled()); // the cycle's own page stays usable
    QCOMPARE(rig.panel.BitBtnSetNet->text(), kStart);
    // Not started yet. A second click while the first read is awaited sends nothing; once that
    // read has timed out, a click asks again.
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), 1);
    QCOMPARE(rig.window->StatusPanel1->text(), QStringLiteral("  Ожидается ответ на предыдущий запрос"));
    QVERIFY(rig.answerTimer()->fire());
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), 2);
    QCOMPARE(rig.port.lastFrame(), read03(528, 1));
}

void TestMetrology::startWithBadLogicalNumberChangesNothing()
{
    Rig rig;
    rig.setLogicalNumber(QStringLiteral("x"));
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), 0);
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY2(rig.messages.shown.first().contains(QStringLiteral("'x'")), qPrintable(rig.messages.shown.first()));
    QVERIFY(rig.otherPagesUsable());
    QVERIFY(rig.exitEnabled());
    QVERIFY(!rig.panel.BitBtnSeveSetInfo->isEnabled());
}

void TestMetrology::startWithoutPortKeepsPagesUsable()
{
    Rig rig;
    rig.port.failOpen = true;
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), 0);
    QVERIFY(rig.otherPagesUsable());
    QVERIFY(rig.exitEnabled());
    QVERIFY(!rig.panel.BitBtnSeveSetInfo->isEnabled());
}

void TestMetrology::cycleReadsRatiosThenPolls()
{
    Rig rig;
    rig.panel.BitBtnSetNet->click();
    rig.port.receive(readAnswer(kSlave, word(0)));
    QCOMPARE(rig.panel.BitBtnSetNet->text(), kStop);
    QVERIFY(rig.panel.NetActive);
    QVERIFY(rig.runner()->isActive());
    QVERIFY(rig.stepIs(rig.panel.InqRatioRead));
    QVERIFY(!rig.area.isEnabled());
    QVERIFY(rig.tabs.isHidden());

    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(2048, 8));
    rig.port.receive(readAnswer(kSlave, ratios(130, 100, 6.5f, 5)));
    QVERIFY(!rig.tabs.isHidden());
    QCOMPARE(rig.area.UMax, 130.0f);
    QCOMPARE(rig.area.IMax, 6.5f);
    QCOMPARE(rig.area.ComboBoxMaxValU->currentText(), QStringLiteral("100"));
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    QVERIFY(rig.runner()->isActive());

    for (int tick = 0; tick < 3; ++tick) {
        rig.poll({{0, 57.735f}});
        QVERIFY(rig.stepIs(rig.panel.InqMeasure));
        QVERIFY(rig.runner()->isActive());
    }
    QCOMPARE(rig.panel.StaticTextUan->text(), local("57.735"));
    QCOMPARE(rig.sent(), 5);
    QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.join('\n')));
}

// A number changed while the cycle runs is for the next cycle: the ratio read and the polls, the
// one an exception answer sends the cycle back to included, go to the instrument it started with.
void TestMetrology::cycleStaysWithTheNumberItStartedWith()
{
    Rig rig;
    rig.panel.BitBtnSetNet->click();
    rig.setLogicalNumber(QStringLiteral("9"));
    rig.port.receive(readAnswer(kSlave, word(0)));
    QVERIFY(rig.panel.NetActive);
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(2048, 8));
    rig.port.receive(readAnswer(kSlave, ratios(130, 100, 6.5f, 5)));
    rig.poll({{0, 57.735f}});
    QCOMPARE(rig.panel.StaticTextUan->text(), local("57.735"));

    QVERIFY(rig.runner()->fire());
    rig.port.receive(withCrc(bytes({kSlave, 0x83, 0x02})));
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    rig.poll({{0, 58.0f}});
    QCOMPARE(rig.panel.StaticTextUan->text(), local("58.000"));
    QCOMPARE(rig.sent(), 5);
    QCOMPARE(rig.messages.shown.size(), 1);
}

void TestMetrology::schemeWordChoosesPanel_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<bool>("threeWire");
    QTest::newRow("0: four-wire") << readAnswer(kSlave, word(0)) << false;
    QTest::newRow("1: three-wire") << readAnswer(kSlave, word(1)) << true;
    QTest::newRow("0xFFFF: three-wire") << readAnswer(kSlave, word(0xFFFF)) << true;
}

void TestMetrology::schemeWordChoosesPanel()
{
    QFETCH(QByteArray, answer);
    QFETCH(bool, threeWire);
    Rig rig;
    rig.panel.BitBtnSetNet->click();
    rig.port.receive(answer);
    QVERIFY(rig.panel.NetActive);
    QCOMPARE(rig.area.ThreeWire, threeWire);
    QCOMPARE(rig.area.ComboBoxSetSch->currentText(),
             threeWire ? QStringLiteral("трехпроводная") : QStringLiteral("четырехпроводная"));
    QCOMPARE(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab4)), threeWire);
    QCOMPARE(rig.tabs.isTabVisible(rig.tabs.indexOf(rig.tab3)), !threeWire);
}

void TestMetrology::showNetValues()
{
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    rig.poll({{0, 57.735f},
              {1, 0.005f},
              {2, -0.005f},
              {3, 5.0f},
              {4, 2.5f},
              {5, 0.0f},
              {6, 100.0f},
              {7, 110000.0f},
              {8, 99.9f},
              {9, 6000.0f},
              {10, 500.0f},
              {11, -1.5e6f},
              {21, 2.0e9f},
              {22, -0.005f}});
    MetrologyPanel *p = &rig.panel;
    const std::vector<std::pair<QLabel *, QString>> expected{
        {p->StaticTextUan, "57.735"}, {p->StaticTextUbn, "0.0"},    {p->StaticTextUcn, "0.0"},
        {p->StaticTextIa3, "5.0000"}, {p->StaticTextIa2, "5.0000"}, {p->StaticTextIb3, "2.5000"},
        {p->StaticTextIb2, "2.5000"}, {p->StaticTextIc3, "0.0"},    {p->StaticTextIc2, "0.0"},
        {p->StaticTextUab, "100.00"}, {p->StaticTextUbc, "110.00"}, {p->StaticTextUca, "99.900"},
        {p->StaticTextPa, "6.0000"},  {p->StaticTextPb, "500.00"},  {p->StaticTextPc, "-1.5000"},
        {p->StaticTextP, "2.0000"},   {p->StaticTextPs, "2.0000"},  {p->StaticTextQs, "-0.0050"},
    };
    for (const auto &[label, text] : expected)
        QCOMPARE(label->text(), local(text));
    QCOMPARE(p->StaticTextPa_->text(), QStringLiteral("kW"));
    QCOMPARE(p->StaticTextPb_->text(), QStringLiteral(" W"));
    QCOMPARE(p->StaticTextPc_->text(), QStringLiteral("MW"));
    QCOMPARE(p->StaticTextP_->text(), QString());
    // Nominals 57.74 V, 5 A, 100 V: 60 % of each decides.
    QVERIFY(p->Button3Uan->isEnabled());
    QVERIFY(!p->Button3Ubn->isEnabled());
    QVERIFY(!p->Button3Ucn->isEnabled());
    QVERIFY(p->Button3Ian->isEnabled());
    QVERIFY(!p->Button3Ibn->isEnabled());
    QVERIFY(!p->Button3Icn->isEnabled());
    QVERIFY(p->Button2Uan->isEnabled());
    QVERIFY(p->Button2Ubn->isEnabled()); // governed by Uca
}

void TestMetrology::checkNominal_data()
{
    QTest::addColumn<bool>("threeWire");
    QTest::addColumn<float>("uMax");
    QTest::addColumn<float>("iMax");
    QTest::addColumn<int>("channel");
    QTest::addColumn<float>("value");
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<float>("shown");
    QTest::newRow("four-wire Ua 35 of 57.7") << false << 130.f << 5.f << 0 << 35.f << "Button3Uan" << true << 35.f;
    QTest::newRow("four-wire Ua 34 of 57.7") << false << 130.f << 5.f << 0 << 34.f << "Button3Uan" << false << 34.f;
    // 60 % of 100 / 1.732 is 34.6420; of 100 / 1.732051 it would be 34.6410.
    QTest::newRow("four-wire Ua between the two factors")
        << false << 130.f << 5.f << 0 << 34.6415f << "Button3Uan" << false << 34.6415f;
    QTest::newRow("four-wire Uc 35") << false << 130.f << 5.f << 2 << 35.f << "Button3Ucn" << true << 35.f;
    QTest::newRow("three-wire Ua 61 of 100") << true << 130.f << 5.f << 1 << 61.f << "Button3Ubn" << true << 61.f;
    QTest::newRow("three-wire Ua 59 of 100") << true << 130.f << 5.f << 1 << 59.f << "Button3Ubn" << false << 59.f;
    QTest::newRow("Ia 3.1 of 5") << false << 130.f << 6.5f << 3 << 3.1f << "Button3Ian" << true << 3.1f;
    QTest::newRow("Ia 2.9 of 5") << false << 130.f << 6.5f << 3 << 2.9f << "Button3Ian" << false << 2.9f;
    QTest::newRow("Ic 3.1 of 5") << false << 130.f << 6.5f << 5 << 3.1f << "Button3Icn" << true << 3.1f;
    QTest::newRow("Uab 61 of 100") << true << 130.f << 5.f << 6 << 61.f << "Button2Uan" << true << 61.f;
    QTest::newRow("Uca 59 of 100") << true << 130.f << 5.f << 8 << 59.f << "Button2Ubn" << false << 59.f;
    QTest::newRow("negative") << false << 130.f << 6.5f << 3 << -4.f << "Button3Ian" << false << -4.f;
    QTest::newRow("zero band") << false << 130.f << 6.5f << 3 << 0.005f << "Button3Ian" << false << 0.f;
    QTest::newRow("negative zero band") << false << 130.f << 6.5f << 4 << -0.009f << "Button3Ibn" << false << 0.f;
}

void TestMetrology::checkNominal()
{
    QFETCH(bool, threeWire);
    QFETCH(float, uMax);
    QFETCH(float, iMax);
    QFETCH(int, channel);
    QFETCH(float, value);
    QFETCH(QString, button);
    QFETCH(bool, enabled);
    QFETCH(float, shown);
    Rig rig;
    rig.area.ThreeWire = threeWire;
    rig.area.UMax = rig.area.UMaxLine = uMax;
    rig.area.IMax = iMax;
    auto *governed = rig.onSheet<QPushButton>(button);
    QVERIFY(governed);
    governed->setEnabled(!enabled);
    QCOMPARE(rig.panel.CheckNominal(channel, value), shown);
    QCOMPARE(governed->isEnabled(), enabled);
}

void TestMetrology::nominalZeroShowsZero()
{
    Rig rig;
    rig.startCycle(0, 0, 0);
    rig.panel.Button3Uan->setEnabled(false);
    rig.poll({{0, 57.735f}, {3, 5.f}, {9, 6000.f}, {22, 12.f}});
    QCOMPARE(rig.panel.StaticTextUan->text(), local("0.0"));
    QCOMPARE(rig.panel.StaticTextIa3->text(), local("0.0"));
    QCOMPARE(rig.panel.StaticTextPa->text(), local("0.0"));
    QCOMPARE(rig.panel.StaticTextPa_->text(), QStringLiteral(" W"));
    QCOMPARE(rig.panel.StaticTextQs->text(), local("12.000"));
    // The "Ввод" buttons stay as they were.
    QVERIFY(!rig.panel.Button3Uan->isEnabled());
    QVERIFY(rig.panel.Button3Ian->isEnabled());
}

// ---- calibration writes -----------------------------------------------------------------------

namespace {

// How a write is triggered: a widget's name, and the half of a spin button or a typed value.
enum class Trigger { Click, SpinUp, SpinDown, Typed };

} // namespace
Q_DECLARE_METATYPE(Trigger)

void TestMetrology::calibrationWrite_data()
{
    QTest::addColumn<QString>("widget");
    QTest::addColumn<Trigger>("trigger");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QByteArray>("frame");
    QTest::addColumn<int>("writeTimeout");        // the answer time-out of the write itself
    const float phase = float(57.73502050459253); // 130 / 1.3 / 1.732051
    QTest::newRow("Button3Uan") << "Button3Uan" << Trigger::Click << "" << write16Float(1792, phase) << 3000;
    QTest::newRow("Button3Ubn") << "Button3Ubn" << Trigger::Click << "" << write16Float(1796, phase) << 3000;
    QTest::newRow("Button3Ucn") << "Button3Ucn" << Trigger::Click << "" << write16Float(1800, phase) << 3000;
    QTest::newRow("Button3Ian") << "Button3Ian" << Trigger::Click << "" << write16Float(1816, 5.0f) << 3000;
    QTest::newRow("Button3Ibn") << "Button3Ibn" << Trigger::Click << "" << write16Float(1820, 5.0f) << 3000;
    QTest::newRow("Button3Icn") << "Button3Icn" << Trigger::Click << "" << write16Float(1824, 5.0f) << 3000;
    QTest::newRow("Button2Uan") << "Button2Uan" << Trigger::Click << "" << write16Float(1804, 100.0f) << 3000;
    QTest::newRow("Button2Ubn") << "Button2Ubn" << Trigger::Click << "" << write16Float(1808, 100.0f) << 3000;
    QTest::newRow("store") << "BitBtnSeveSetInfo" << Trigger::Click << "" << write06(767, 0) << 5000; // stored slowly
    const std::vector<std::pair<const char *, int>> spins{
        {"UpDownPa0", 0}, {"UpDownPsa0", 0}, {"UpDownPb0", 1}, {"UpDownPc0", 2}, {"UpDownPsc0", 2},
        {"UpDownPa1", 3}, {"UpDownPsa1", 3}, {"UpDownPb1", 4}, {"UpDownPc1", 5}, {"UpDownPsc1", 5}};
    for (const auto &[name, code] : spins) {
        QTest::addRow("%s up", name) << name << Trigger::SpinUp << "" << write06(640, code) << 3000;
        QTest::addRow("%s down", name) << name << Trigger::SpinDown << "" << write06(641, code) << 3000;
    }
    QTest::newRow("typed for Uab") << "StaticTextUab" << Trigger::Typed << "220" << write16Float(1804, 220.0f) << 3000;
    QTest::newRow("typed for Ubc") << "StaticTextUbc" << Trigger::Typed << "99,5" << write16Float(1808, 99.5f) << 3000;
    QTest::newRow("typed for Ia3") << "StaticTextIa3" << Trigger::Typed << "5,01" << write16Float(1816, 5.01f) << 3000;
    QTest::newRow("typed for Ia2") << "StaticTextIa2" << Trigger::Typed << "5,01" << write16Float(1816, 5.01f) << 3000;
    QTest::newRow("typed for Ic2") << "StaticTextIc2" << Trigger::Typed << "-1" << write16Float(1824, -1.0f) << 3000;
}

void TestMetrology::calibrationWrite()
{
    QFETCH(QString, widget);
    QFETCH(Trigger, trigger);
    QFETCH(QString, typed);
    QFETCH(QByteArray, frame);
    QFETCH(int, writeTimeout);
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    rig.poll({});
    rig.panel.EnableCalibControls(true); // the zero values disabled the "Ввод" buttons
    const int before = rig.sent();

    switch (trigger) {
    case Trigger::Click:
        rig.onSheet<QPushButton>(widget)->click();
        break;
    case Trigger::SpinUp:
        rig.onSheet<SpinButton>(widget)->up->click();
        break;
    case Trigger::SpinDown:
        rig.onSheet<SpinButton>(widget)->down->click();
        break;
    case Trigger::Typed:
        rig.panel.SendInfoToForm2(rig.onSheet<QLabel>(widget));
        rig.panel.Form2->EditImpValue->setText(typed);
        rig.panel.Form2->ButtonEnterVal->click();
        break;
    }
    QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.join('\n')));
    QCOMPARE(rig.sent(), before); // queued for the next tick
    QVERIFY(rig.writePending());
    QVERIFY(rig.calibControlsDisabled());

    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.sent(), before + 1);
    QCOMPARE(rig.port.lastFrame(), frame);
    QCOMPARE(rig.answerTimer()->interval(), writeTimeout);
    const bool command = frame.at(1) == 0x06;
    // The runner waits for the write's answer: its ticks send nothing meanwhile.
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.sent(), before + 1);

    rig.confirmLast();
    QVERIFY(!rig.writePending());
    QVERIFY(rig.calibControlsEnabled());
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    QVERIFY(rig.runner()->isActive());
    // The instrument is slow after a command: the poll that follows one waits longer for its answer.
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(0, 62));
    QCOMPARE(rig.answerTimer()->interval(), command ? 5000 : 3000);
    rig.port.receive(readAnswer(kSlave, measured({})));
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    // Only that one: the next poll waits as long as any.
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(0, 62));
    QCOMPARE(rig.answerTimer()->interval(), 3000);
    QVERIFY(rig.messages.shown.isEmpty());
}

void TestMetrology::pendingWriteKeepsItsPlace()
{
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    // The poll goes out, then the user presses a spin button before its answer is in.
    QVERIFY(rig.runner()->fire());
    rig.panel.UpDownPb1->up->click();
    rig.port.receive(readAnswer(kSlave, measured({{0, 50.f}})));
    QVERIFY(rig.stepIs(rig.panel.InqCalibCmd));
    // A typed value queued after it replaces it.
    rig.panel.SendInfoToForm2(rig.panel.StaticTextUbn);
    rig.panel.Form2->EditImpValue->setText(QStringLiteral("57"));
    rig.panel.Form2->ButtonEnterVal->click();
    QVERIFY(rig.stepIs(rig.panel.InqCalibValue));
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), write16Float(1796, 57.f));
    // No answer: the same write goes again at the next tick, then the answer ends it.
    QVERIFY(rig.answerTimer()->fire());
    QVERIFY(!rig.writePending());
    QVERIFY(rig.calibControlsEnabled());
    QCOMPARE(rig.retries(), 1);
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), write16Float(1796, 57.f));
    rig.confirmLast();
    QCOMPARE(rig.retries(), 0);
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
}

// A write asked for while a poll is awaited goes at the next tick after that poll ends, answered or
// not, in place of the next poll; after its answer the cycle measures again.
void TestMetrology::writeAskedForDuringAPollGoesNext_data()
{
    QTest::addColumn<QString>("button");
    QTest::addColumn<bool>("pollAnswered");
    QTest::addColumn<QByteArray>("write");
    QTest::newRow("reference, poll answered") << "Button3Uan" << true << write16Float(1792, float(57.73502050459253));
    QTest::newRow("reference, poll unanswered")
        << "Button3Uan" << false << write16Float(1792, float(57.73502050459253));
    QTest::newRow("store, poll answered") << "BitBtnSeveSetInfo" << true << write06(767, 0);
    QTest::newRow("store, poll unanswered") << "BitBtnSeveSetInfo" << false << write06(767, 0);
}

void TestMetrology::writeAskedForDuringAPollGoesNext()
{
    QFETCH(QString, button);
    QFETCH(bool, pollAnswered);
    QFETCH(QByteArray, write);
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(0, 62));
    rig.panel.EnableCalibControls(true);
    rig.onSheet<QPushButton>(button)->click();
    QVERIFY(rig.writePending());
    QVERIFY(rig.runner()->fire()); // the poll is still awaited: nothing goes
    const int before = rig.sent();
    QCOMPARE(before, 3);

    if (pollAnswered)
        rig.port.receive(readAnswer(kSlave, measured({{0, 57.735f}})));
    else
        QVERIFY(rig.answerTimer()->fire());
    QCOMPARE(rig.panel.StaticTextUan->text(), pollAnswered ? local("57.735") : QStringLiteral("0.0"));
    QCOMPARE(rig.sent(), before);
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.sent(), before + 1);
    QCOMPARE(rig.port.lastFrame(), write);
    QCOMPARE(rig.retries(), pollAnswered ? 0 : 1);

    rig.confirmLast();
    QVERIFY(rig.calibControlsEnabled());
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.sent(), before + 2);
    QCOMPARE(rig.port.lastFrame(), read03(0, 62));
    QVERIFY(rig.panel.NetActive);
    QVERIFY(rig.messages.shown.isEmpty());
}

// The number on the settings page may be changed or emptied while the cycle runs: the writes asked
// for go to the instrument the cycle started with, and nothing is refused.
void TestMetrology::writesGoToTheNumberTheCycleStartedWith_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QByteArray>("write");
    QTest::newRow("emptied, spin button") << ""
                                          << "spin" << write06(640, 4);
    QTest::newRow("another number, spin button") << "9"
                                                 << "spin" << write06(640, 4);
    QTest::newRow("emptied, store") << ""
                                    << "store" << write06(767, 0);
    QTest::newRow("not a number, reference") << "x"
                                             << "reference" << write16Float(1816, 5.0f);
}

void TestMetrology::writesGoToTheNumberTheCycleStartedWith()
{
    QFETCH(QString, field);
    QFETCH(QString, trigger);
    QFETCH(QByteArray, write);
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    rig.poll({});
    rig.panel.EnableCalibControls(true);
    rig.setLogicalNumber(field);
    if (trigger == "spin")
        rig.panel.UpDownPb1->up->click();
    else if (trigger == "store")
        rig.panel.BitBtnSeveSetInfo->click();
    else
        rig.panel.Button3Ian->click();
    QVERIFY2(rig.messages.shown.isEmpty(), qPrintable(rig.messages.shown.join('\n')));
    QVERIFY(rig.writePending());
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), write);
    rig.confirmLast();
    rig.poll({});
    QVERIFY(rig.messages.shown.isEmpty());
}

// The cycle has begun only once its scheme read is answered: a time-out or an exception of that
// read ends it, and the pages, "Выход" and the store button come back as after "   Стоп".
void TestMetrology::failedStartEndsTheCycle_data()
{
    QTest::addColumn<bool>("exception");
    QTest::newRow("no answer") << false;
    QTest::newRow("exception") << true;
}

void TestMetrology::failedStartEndsTheCycle()
{
    QFETCH(bool, exception);
    Rig rig;
    rig.panel.BitBtnSetNet->click();
    QVERIFY(rig.otherPagesLocked());
    QVERIFY(!rig.exitEnabled());
    QVERIFY(rig.link().runner().runs(rig.panel.cycle()));
    if (exception)
        rig.port.receive(withCrc(bytes({kSlave, 0x83, 0x02})));
    else
        QVERIFY(rig.answerTimer()->fire());

    QVERIFY(!rig.link().runner().isRunning());
    QVERIFY(!rig.runner()->isActive());
    QVERIFY(!rig.panel.NetActive);
    QCOMPARE(rig.panel.BitBtnSetNet->text(), kStart);
    QVERIFY(rig.otherPagesUsable());
    QVERIFY(rig.exitEnabled());
    QVERIFY(!rig.panel.BitBtnSeveSetInfo->isEnabled());
    QVERIFY(!rig.panel.ApdStatusLight1->isInSight());
    QVERIFY(rig.area.isEnabled());
    QCOMPARE(rig.sent(), 1); // nothing was asked again
    QCOMPARE(rig.messages.shown.size(), exception ? 1 : 0);

    // The next click starts again.
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), 2);
    QCOMPARE(rig.port.lastFrame(), read03(528, 1));
    QVERIFY(rig.otherPagesLocked());
}

void TestMetrology::settingsSheetStopsRunner_data()
{
    QTest::addColumn<QString>("sheet");
    QTest::addColumn<bool>(
        "whilePolling");               // the sheet is changed with a poll outstanding, else before the start's answer
    QTest::addColumn<bool>("polling"); // the runner goes on after the poll's answer
    QTest::newRow("main parameters, before the start's answer") << "TSSetParam" << false << false;
    QTest::newRow("display, before the start's answer") << "sTabSetInd" << false << false;
    QTest::newRow("current outputs, before the start's answer") << "TSSetCurrent" << false << true;
    QTest::newRow("main parameters, while polling") << "TSSetParam" << true << false;
    QTest::newRow("current outputs, while polling") << "TSSetCurrent" << true << false;
}

void TestMetrology::settingsSheetStopsRunner()
{
    QFETCH(QString, sheet);
    QFETCH(bool, whilePolling);
    QFETCH(bool, polling);
    Rig rig;
    auto showSheet = [&] { rig.page.PageControlSetAllParam->setCurrentWidget(rig.page.findChild<QWidget *>(sheet)); };
    rig.panel.BitBtnSetNet->click();
    if (!whilePolling)
        showSheet();
    rig.port.receive(readAnswer(kSlave, word(1)));
    QVERIFY(rig.runner()->fire());
    rig.port.receive(readAnswer(kSlave, ratios(130, 100, 5, 5)));
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), read03(0, 62));
    if (whilePolling) {
        showSheet(); // leaving the metrology sheet ends the cycle
        QVERIFY(!rig.panel.NetActive);
    }
    rig.port.receive(readAnswer(kSlave, measured({{6, 100.f}})));
    QCOMPARE(rig.panel.StaticTextUab->text(), local("100.00"));
    // A sheet left before the cycle began does not end it: it stays on, its polling paused or not.
    QCOMPARE(rig.panel.NetActive, !whilePolling);
    QCOMPARE(rig.runner()->isActive(), polling);
    const int before = rig.sent();
    QCOMPARE(rig.runner()->fire(), polling);
    QCOMPARE(rig.sent(), before + (polling ? 1 : 0));
}

void TestMetrology::stopButtonEndsCycle()
{
    Rig rig;
    rig.window->show();
    rig.startCycle(0, 130, 6.5f);
    rig.poll({});
    rig.progress.show();
    rig.panel.ApdStatusLight1->setInSight(true);
    rig.panel.SendInfoToForm2(rig.panel.StaticTextUan);
    QVERIFY(!rig.window->isEnabled());
    QVERIFY(rig.otherPagesLocked());
    QVERIFY(!rig.exitEnabled());

    rig.panel.BitBtnSetNetClick();
    QVERIFY(rig.tabs.isHidden());
    QCOMPARE(rig.panel.BitBtnSetNet->text(), kStart);
    QVERIFY(!rig.runner()->isActive());
    QCOMPARE(rig.retries(), 0);
    QVERIFY(!rig.panel.NetActive);
    QVERIFY(rig.panel.Form2->isHidden());
    QVERIFY(rig.window->isEnabled());
    QVERIFY(rig.area.isEnabled());
    QVERIFY(!rig.panel.ApdStatusLight1->isInSight());
    QVERIFY(rig.progress.isHidden());
    QVERIFY(rig.exitEnabled());
    QVERIFY(rig.otherPagesUsable());
    QVERIFY(!rig.panel.BitBtnSeveSetInfo->isEnabled());
    // The next click starts again.
    const int before = rig.sent();
    rig.panel.BitBtnSetNet->click();
    QCOMPARE(rig.sent(), before + 1);
    QCOMPARE(rig.port.lastFrame(), read03(528, 1));
}

void TestMetrology::tenFailuresEndCycle()
{
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    for (int i = 0; i < 10; ++i) {
        QVERIFY(rig.runner()->fire());
        QCOMPARE(rig.port.lastFrame(), read03(0, 62));
        QVERIFY(rig.answerTimer()->fire());
    }
    QCOMPARE(rig.retries(), 10);
    const int before = rig.sent();
    QVERIFY(rig.runner()->fire());
    // No poll goes out: the only frame is the current outputs sheet taking the outputs out of
    // adjustment, as it does whenever the runner gives up.
    QCOMPARE(rig.sent(), before + 1);
    QCOMPARE(rig.port.lastFrame(), write06(766, 0));
    QCOMPARE(rig.retries(), 0);
    QVERIFY(!rig.panel.NetActive);
    QVERIFY(!rig.runner()->isActive());
    QCOMPARE(rig.panel.BitBtnSetNet->text(), kStart);
    QVERIFY(rig.tabs.isHidden());
    QVERIFY(rig.area.isEnabled());
    QVERIFY(rig.exitEnabled());
    // This path leaves the other pages locked and the store button usable until the next start and stop.
    QVERIFY(rig.otherPagesLocked());
    QVERIFY(rig.panel.BitBtnSeveSetInfo->isEnabled());
}

void TestMetrology::exceptionAnswerGivesControlsBack()
{
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    rig.panel.Button2Uan->click();
    QVERIFY(rig.runner()->fire());
    rig.port.receive(withCrc(bytes({kSlave, 0x90, 0x02})));
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(!rig.writePending());
    QVERIFY(rig.calibControlsEnabled());
    // The write keeps its place and goes again.
    QVERIFY(rig.stepIs(rig.panel.InqCalibValue));
    QVERIFY(rig.runner()->fire());
    QCOMPARE(rig.port.lastFrame(), write16Float(1804, 100.f));
}

void TestMetrology::hostileAnswers_data()
{
    QTest::addColumn<QByteArray>("frame");
    const QByteArray nan = bytes({0x7F, 0xC0, 0x00, 0x00});
    const QByteArray inf = bytes({0x7F, 0x80, 0x00, 0x00});
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("header only") << bytes({kSlave, 3});
    QTest::newRow("no data") << withCrc(bytes({kSlave, 3, 0}));
    QTest::newRow("all ones") << readAnswer(kSlave, QByteArray(124, char(0xFF)));
    QTest::newRow("not a number") << readAnswer(kSlave, nan.repeated(31));
    QTest::newRow("infinity") << readAnswer(kSlave, inf.repeated(31));
    QTest::newRow("half a value") << readAnswer(kSlave, bytes({0x42, 0xC8}));
}

void TestMetrology::hostileAnswers()
{
    QFETCH(QByteArray, frame);
    Rig rig;
    rig.area.UMax = rig.area.UMaxLine = 130;
    rig.area.IMax = 6.5f;
    rig.area.PPhaseMax = 650;
    rig.area.PTotalMax = 1950;
    const Response answer = responseOf(frame);
    rig.panel.SchemeStartRead(answer);
    rig.panel.RatiosRead(answer);
    rig.area.UMax = rig.area.UMaxLine = 130;
    rig.panel.MeasureRead(answer);
    rig.panel.CalibValueWritten(answer);
    rig.panel.CalibCmdWritten(answer);
    for (QLabel *label :
         rig.page.TSSetMetrol->findChildren<QLabel *>(QRegularExpression(QStringLiteral("^StaticText"))))
        QVERIFY2(label->text().size() <= 7 || label->text() == QStringLiteral("NAN"), qPrintable(label->text()));
    // Through the link too, with the answer's length as the poll expects it.
    Rig wired;
    wired.startCycle(0, 130, 6.5f);
    QVERIFY(wired.runner()->fire());
    wired.port.receive(frame);
    QVERIFY(wired.panel.NetActive);
}

// ---- the value-entry dialog -------------------------------------------------------------------

void TestMetrology::dialogLayout()
{
    RecordingMessages messages;
    ValueEntryDialog dialog(messages);
    QCOMPARE(dialog.objectName(), QStringLiteral("Form2"));
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Введите значение"));
    QCOMPARE(dialog.size(), QSize(261, 61));
    QCOMPARE(dialog.ButtonEnterVal->text(), QStringLiteral("Ввод"));
    QCOMPARE(dialog.EditImpValue->objectName(), QStringLiteral("EditImpValue"));
    QCOMPARE(dialog.ButtonEnterVal->objectName(), QStringLiteral("ButtonEnterVal"));
    QCOMPARE(dialog.EditImpValue->geometry().left(), 16);
    QCOMPARE(dialog.ButtonEnterVal->geometry().left(), 164);
    QVERIFY(dialog.savedText().isEmpty());
    QVERIFY(!dialog.isModal());
}

void TestMetrology::dialogSlots_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<int>("slot");
    QTest::addColumn<QPoint>("offset");
    QTest::newRow("Uan") << "StaticTextUan" << 0 << QPoint(70, 220);
    QTest::newRow("Ubn") << "StaticTextUbn" << 1 << QPoint(70, 280);
    QTest::newRow("Ucn") << "StaticTextUcn" << 2 << QPoint(70, 340);
    QTest::newRow("Uab") << "StaticTextUab" << 3 << QPoint(70, 220);
    QTest::newRow("Ubc") << "StaticTextUbc" << 4 << QPoint(70, 280);
    QTest::newRow("Ia3") << "StaticTextIa3" << 6 << QPoint(340, 220);
    QTest::newRow("Ib3") << "StaticTextIb3" << 7 << QPoint(340, 280);
    QTest::newRow("Ic3") << "StaticTextIc3" << 8 << QPoint(340, 340);
    QTest::newRow("Ia2") << "StaticTextIa2" << 6 << QPoint(340, 220);
    QTest::newRow("Ic2") << "StaticTextIc2" << 8 << QPoint(340, 340);
    QTest::newRow("Uca: none") << "StaticTextUca" << -1 << QPoint();
    QTest::newRow("Ib2: none") << "StaticTextIb2" << -1 << QPoint();
    QTest::newRow("Pa: none") << "StaticTextPa" << -1 << QPoint();
}

void TestMetrology::dialogSlots()
{
    QFETCH(QString, field);
    QFETCH(int, slot);
    QFETCH(QPoint, offset);
    Rig rig;
    rig.window->show();
    QCOMPARE(rig.window->pos(), QPoint(100, 50));
    auto *label = rig.onSheet<QLabel>(field);
    QVERIFY(label);
    label->setText(local("57.735"));
    QCOMPARE(rig.panel.SlotOf(label), slot);
    rig.panel.SendInfoToForm2(label);
    ValueEntryDialog *dialog = rig.panel.Form2;
    if (slot < 0) {
        QVERIFY(dialog->isHidden());
        QVERIFY(rig.window->isEnabled());
        QVERIFY(rig.panel.Form2Source == nullptr);
        return;
    }
    QVERIFY(dialog->isVisible());
    QVERIFY(dialog->isEnabled());
    QVERIFY(!rig.window->isEnabled());
    QCOMPARE(rig.panel.Form2Source, static_cast<QWidget *>(label));
    QCOMPARE(dialog->pos(), rig.window->pos() + offset);
    QCOMPARE(dialog->EditImpValue->text(), local("57.735"));
    dialog->close();
}

void TestMetrology::doubleClickOpensDialog()
{
    Rig rig;
    rig.window->show();
    rig.panel.StaticTextUbn->setText(local("12.345"));
    QTest::mouseDClick(rig.panel.StaticTextUbn, Qt::LeftButton);
    QVERIFY(rig.panel.Form2->isVisible());
    QCOMPARE(rig.panel.Form2->EditImpValue->text(), local("12.345"));
    rig.panel.Form2->close();
    rig.panel.Form2Source = nullptr;
    QTest::mouseDClick(rig.panel.StaticTextUca, Qt::LeftButton);
    QVERIFY(rig.panel.Form2->isHidden());
    QVERIFY(rig.panel.Form2Source == nullptr);
}

void TestMetrology::dialogGuards()
{
    RecordingMessages messages;
    ValueEntryDialog dialog(messages);
    QLineEdit *edit = dialog.EditImpValue;
    edit->setText(local("1.5"));
    QFocusEvent in(QEvent::FocusIn);
    QApplication::sendEvent(edit, &in);
    QCOMPARE(dialog.savedText(), local("1.5"));
    // A letter puts back the text the edit had on entry.
    edit->setText(local("1.55"));
    QTest::keyClicks(edit, QStringLiteral("a"));
    QCOMPARE(edit->text(), local("1.5"));
    // An empty text is accepted while typing, and "0" when the edit is left.
    edit->clear();
    QCOMPARE(edit->text(), QString());
    QFocusEvent out(QEvent::FocusOut);
    QApplication::sendEvent(edit, &out);
    QCOMPARE(edit->text(), QStringLiteral("0"));
    // A text that is no number, set from outside, is put back too; left as it is, it gives "0".
    edit->setText(QStringLiteral("-"));
    QCOMPARE(edit->text(), local("1.5"));
    // With a comma as the decimal mark, a point is not one: "2.5" is no number here.
    edit->setText(QStringLiteral("2.5"));
    QCOMPARE(edit->text(), local("1.5"));
    QVERIFY(messages.shown.isEmpty());
}

// Leaving the edit for another control gives "0"; a message box, another window or a popup
// taking the focus is no leaving: the emptied edit stays empty.
void TestMetrology::dialogFocusFromOtherWindows_data()
{
    QTest::addColumn<Qt::FocusReason>("reason");
    QTest::addColumn<QString>("afterExit");
    QTest::newRow("Tab") << Qt::TabFocusReason << "0";
    QTest::newRow("mouse") << Qt::MouseFocusReason << "0";
    QTest::newRow("another window") << Qt::ActiveWindowFocusReason << "";
    QTest::newRow("a popup") << Qt::PopupFocusReason << "";
}

void TestMetrology::dialogFocusFromOtherWindows()
{
    QFETCH(Qt::FocusReason, reason);
    QFETCH(QString, afterExit);
    RecordingMessages messages;
    ValueEntryDialog dialog(messages);
    QLineEdit *edit = dialog.EditImpValue;
    edit->setText(local("1.5"));
    QFocusEvent in(QEvent::FocusIn, Qt::TabFocusReason);
    QApplication::sendEvent(edit, &in);
    edit->clear();

    QFocusEvent out(QEvent::FocusOut, reason);
    QApplication::sendEvent(edit, &out);
    QCOMPARE(edit->text(), afterExit);
    QFocusEvent back(QEvent::FocusIn, reason);
    QApplication::sendEvent(edit, &back);
    // The text the edit had when the user entered it is what a letter puts back.
    QCOMPARE(dialog.savedText(), afterExit.isEmpty() ? local("1.5") : afterExit);
    QVERIFY(messages.shown.isEmpty());
}

void TestMetrology::enterConfirmsWithoutClosing()
{
    RecordingMessages messages;
    QWidget main;
    ValueEntryDialog dialog(messages);
    QList<float> confirmed;
    dialog.confirmed = [&](float v) { confirmed << v; };
    dialog.show();
    dialog.EditImpValue->setText(QStringLiteral("220"));
    QTest::keyClick(dialog.EditImpValue, Qt::Key_Return);
    QCOMPARE(confirmed, QList<float>{220.f});
    QVERIFY(dialog.isVisible());
    QCOMPARE(dialog.savedText(), QStringLiteral("220"));
    QTest::keyClick(dialog.EditImpValue, Qt::Key_Enter);
    QCOMPARE(confirmed.size(), 2);
    QVERIFY(messages.shown.isEmpty());
}

// "Ввод" clicked with the mouse after the edit was emptied: the error, and no 0 written.
void TestMetrology::clickOnEnterWithAnEmptiedEditWritesNothing()
{
    RecordingMessages messages;
    ValueEntryDialog dialog(messages);
    QList<float> confirmed;
    dialog.confirmed = [&](float v) { confirmed << v; };
    dialog.show();
    QVERIFY(QTest::qWaitForWindowActive(&dialog));
    dialog.EditImpValue->setFocus(Qt::MouseFocusReason);
    dialog.EditImpValue->clear();
    QTest::mouseClick(dialog.ButtonEnterVal, Qt::LeftButton);
    QVERIFY(confirmed.isEmpty());
    QCOMPARE(messages.shown, QStringList{QStringLiteral("'' — не число")});
    QCOMPARE(dialog.EditImpValue->text(), QString());
}

void TestMetrology::badTextAtConfirmationWritesNothing_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("empty") << QString();
    QTest::newRow("beyond a single") << QStringLiteral("1e39");
    QTest::newRow("not a number") << QStringLiteral("nan");
}

void TestMetrology::badTextAtConfirmationWritesNothing()
{
    QFETCH(QString, text);
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    rig.panel.SendInfoToForm2(rig.panel.StaticTextUan);
    ValueEntryDialog *dialog = rig.panel.Form2;
    {
        const QSignalBlocker quiet(dialog->EditImpValue);
        dialog->EditImpValue->setText(text);
    }
    dialog->ButtonEnterVal->click();
    QCOMPARE(rig.messages.shown.size(), 1);
    QVERIFY(!rig.writePending());
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    QVERIFY(rig.calibControlsEnabled());
}

// Enter on an emptied edit is refused with the conversion error; the box of that error takes the
// focus and gives it back, and a second Enter is refused again: no reference 0 is written.
void TestMetrology::secondEnterAfterTheErrorWritesNothing()
{
    Rig rig;
    rig.startCycle(0, 130, 6.5f);
    rig.window->show();
    rig.panel.StaticTextUan->setText(local("57.735"));
    rig.panel.SendInfoToForm2(rig.panel.StaticTextUan);
    ValueEntryDialog *dialog = rig.panel.Form2;
    QLineEdit *edit = dialog->EditImpValue;
    activate(dialog);
    QVERIFY(edit->hasFocus());
    QCOMPARE(dialog->savedText(), local("57.735")); // entered as the dialog came up
    QTest::keyClick(edit, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(edit, Qt::Key_Backspace);
    QCOMPARE(edit->text(), QString());

    QWidget box(dialog, Qt::Window); // the error's message box: the active window is its parent
    for (int press = 1; press <= 2; ++press) {
        QTest::keyClick(edit, Qt::Key_Return);
        QCOMPARE(rig.messages.shown.size(), press);
        box.show();
        activate(&box);
        QVERIFY(!edit->hasFocus());
        box.hide();
        activate(dialog);
        QVERIFY(edit->hasFocus());
        QCOMPARE(edit->text(), QString());
    }
    QCOMPARE(rig.messages.shown[1], rig.messages.shown[0]);
    QVERIFY(!rig.writePending());
    QVERIFY(rig.stepIs(rig.panel.InqMeasure));
    QVERIFY(dialog->isVisible());
    dialog->close();
    QVERIFY(rig.calibControlsEnabled());
}

// Coming back to the dialog from elsewhere puts the value field's text in again; a message box over
// the dialog coming and going is not going elsewhere.
void TestMetrology::activationCopiesTheSourceAgain_data()
{
    QTest::addColumn<bool>("boxOverDialog");
    QTest::addColumn<QString>("afterReturn");
    QTest::newRow("back from another window") << false << local("57.735");
    QTest::newRow("back from a box over the dialog") << true << QStringLiteral("12");
}

void TestMetrology::activationCopiesTheSourceAgain()
{
    QFETCH(bool, boxOverDialog);
    QFETCH(QString, afterReturn);
    RecordingMessages messages;
    ValueEntryDialog dialog(messages);
    dialog.sourceText = [] { return local("57.735"); };
    dialog.show();
    activate(&dialog);
    QCOMPARE(dialog.EditImpValue->text(), local("57.735"));
    QTest::keyClick(dialog.EditImpValue, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(dialog.EditImpValue, QStringLiteral("12"));

    QWidget elsewhere(boxOverDialog ? &dialog : nullptr, Qt::Window);
    elsewhere.show();
    activate(&elsewhere);
    QVERIFY(!dialog.isActiveWindow());
    elsewhere.hide();
    activate(&dialog);
    QVERIFY(dialog.isActiveWindow());
    QCOMPARE(dialog.EditImpValue->text(), afterReturn);
    QVERIFY(messages.shown.isEmpty());
}

void TestMetrology::closingGivesMainWindowBack()
{
    Rig rig;
    rig.window->show();
    rig.panel.SendInfoToForm2(rig.panel.StaticTextIa3);
    QVERIFY(!rig.window->isEnabled());
    rig.panel.Form2->close();
    QVERIFY(rig.window->isEnabled());
    QVERIFY(rig.panel.Form2->isHidden());
    // Escape closes it the same way.
    rig.panel.SendInfoToForm2(rig.panel.StaticTextIa3);
    QTest::keyClick(rig.panel.Form2, Qt::Key_Escape);
    QVERIFY(rig.panel.Form2->isHidden());
    QVERIFY(rig.window->isEnabled());
    // It keeps its source until opened again.
    QCOMPARE(rig.panel.Form2Source, static_cast<QWidget *>(rig.panel.StaticTextIa3));
}

QTEST_MAIN(TestMetrology)
#include "tst_metrology.moc"
