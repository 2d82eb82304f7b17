/*
 * Builds the "Настройка" page: the "Связь" strip, an outer tab widget of five sheets and, inside
 * the metrology sheet, a second tab widget with the three-wire and four-wire panels. It then
 * creates each sheet's content and wires the sheets to each other with signals. answers() routes
 * every request tag this page handles to the sheet method that shows or confirms it. Changing
 * sheet or leaving the page stops the metrology and current-output cycles if they run, and
 * reapplies the phase-B method rule. Both timers are made in the initializer list, before the
 * body, because buildSheets hands them out by reference.
 */
#include "settings_page.h"

#include "clock_sheet.h"
#include "connection_strip.h"
#include "current_outputs_sheet.h"
#include "display_sheet.h"
#include "laid_out_size.h"
#include "main_params_sheet.h"
#include "metrology_panel.h"
#include "scheme_ratios.h"
#include "status_lamp.h"
#include "value_entry_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

using tavro::RequestTag;
using tavro::Response;

namespace {

// Appends w to the sheet. A vertical layout is made only when the sheet has none yet; an existing
// layout of any kind is reused as it is.
void addToSheet(QWidget *sheet, QWidget *w)
{
    // Constructing the layout with the sheet as parent installs it as the sheet's layout, so the
    // next line finds it.
    if (!sheet->layout())
        new QVBoxLayout(sheet);
    sheet->layout()->addWidget(w);
}

} // namespace

SettingsPage::SettingsPage(PageServices &services, QWidget *parent)
    : Page(services, caption(), parent),
      TimerSaveMaxVal(services.timers.create(this, QStringLiteral("TimerSaveMaxVal"), 100)),
      TimerClock(services.timers.create(this, QStringLiteral("TimerClock"), 1000))
{
    setObjectName(QStringLiteral("TStuning"));

    GroupBoxLinkTuning = new ConnectionStrip("GroupBoxLinkTuning", this);
    ComboBoxPort3 = NewPortSelector("ComboBoxPort3", GroupBoxLinkTuning);
    ComboBoxBaud2 = NewSpeedSelector("ComboBoxBaud2", GroupBoxLinkTuning);
    StaticTextParityTuning = NewFixedText(QStringLiteral("отключен"), "StaticTextParityTuning", GroupBoxLinkTuning);
    Edit2 = NewLogicalNumberEdit("Edit2", GroupBoxLinkTuning);
    // Fields are added in this order, so port, speed, parity and logical number appear left to
    // right in the strip.
    GroupBoxLinkTuning->addField(QStringLiteral("Порт:"), ComboBoxPort3);
    GroupBoxLinkTuning->addField(QStringLiteral("Скорость:"), ComboBoxBaud2);
    GroupBoxLinkTuning->addField(QStringLiteral("Паритет:"), StaticTextParityTuning);
    GroupBoxLinkTuning->addField(QStringLiteral("Логический номер:"), Edit2);
    GroupBoxLinkTuning->addStretch();

    PageControlSetAllParam = new QTabWidget(this);
    PageControlSetAllParam->setObjectName(QStringLiteral("PageControlSetAllParam"));
    KeepTabsSteady(PageControlSetAllParam);
    TSSetParam = AddSheet(PageControlSetAllParam, "TSSetParam", QStringLiteral("Насторойка основных параметров"));
    sTabSetInd = AddSheet(PageControlSetAllParam, "sTabSetInd", QStringLiteral("Настройка параметров индикации"));
    TSSetMetrol = AddSheet(PageControlSetAllParam, "TSSetMetrol", QStringLiteral("Настройка метрологии"));
    TSSetCurrent = AddSheet(PageControlSetAllParam, "TSSetCurrent", QStringLiteral("Настройка токовых выходов"));
    TSSetTime = AddSheet(PageControlSetAllParam, "TSSetTime", QStringLiteral("Прочие настройки"));

    // TabSheet4 (three-wire) is added first and so gets tab index 0, and TabSheet3 (four-wire)
    // gets index 1.
    PageControl2or3Elem = new QTabWidget(TSSetMetrol);
    PageControl2or3Elem->setObjectName(QStringLiteral("PageControl2or3Elem"));
    KeepTabsSteady(PageControl2or3Elem);
    TabSheet4 = AddSheet(PageControl2or3Elem, "TabSheet4", QStringLiteral("Трехпроводная"));
    TabSheet3 = AddSheet(PageControl2or3Elem, "TabSheet3", QStringLiteral("Четырехпроводная"));
    // Uses the metrology sheet's layout without a null check; buildSheets later casts this same
    // layout to QVBoxLayout and inserts the scheme area at index 0, above this tab widget.
    TSSetMetrol->layout()->addWidget(PageControl2or3Elem);
    // The calibration panel shows only while the metrology cycle runs; its place is kept, so the
    // "Старт" row below it does not jump when it comes and goes.
    QSizePolicy keep = PageControl2or3Elem->sizePolicy();
    keep.setRetainSizeWhenHidden(true);
    PageControl2or3Elem->setSizePolicy(keep);

    // The strip keeps its natural height; the tab widget gets stretch factor 1 and takes all extra
    // height.
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);
    layout->addWidget(GroupBoxLinkTuning);
    layout->addWidget(PageControlSetAllParam, 1);
    // Runs only after both tab widgets and all their sheets exist, since every sheet's content is
    // parented to one of them.
    buildSheets();

    // The clock sheet stays hidden until revealHidden shows its tab.
    PageControlSetAllParam->setTabVisible(PageControlSetAllParam->indexOf(TSSetTime), false);
    // At start only the four-wire panel's tab is offered, and the whole panel widget is hidden
    // below.
    PageControl2or3Elem->setTabVisible(PageControl2or3Elem->indexOf(TabSheet3), true);
    PageControl2or3Elem->setTabVisible(PageControl2or3Elem->indexOf(TabSheet4), false);
    PageControl2or3Elem->hide();
    // Every sheet change, whether by the user or by program, ends running cycles and reapplies the
    // current-method rule.
    connect(PageControlSetAllParam, &QTabWidget::currentChanged, this,
            tavro::Guarded(services.messages, [this] { PageControlSetAllParamChange(); }));
    // Started once here; nothing in this file stops it, so it ticks whichever sheet is shown.
    TimerClock->start();
}

// Creation order matters: MainParams must exist before Display is wired to it, and the scheme area
// before the metrology panel, which takes it by reference, and before the current-output
// connection.
void SettingsPage::buildSheets()
{
    MainParams = new MainParamsSheet(services_, TSSetParam);
    addToSheet(TSSetParam, MainParams);

    Display = new DisplaySheet(services_, sTabSetInd);
    addToSheet(sTabSetInd, Display);
    // The display sheet's "Читать" asks the main-parameter sheet to read. When the display's part
    // of that chain ends, MainParams' read button is enabled again.
    connect(Display, &DisplaySheet::mainParamsReadRequested, MainParams, &MainParamsSheet::BitBtnMainParamClick);
    connect(Display, &DisplaySheet::chainEnded, this, [this] { MainParams->BitBtnMainParam->setEnabled(true); });
    // Before its read, the main-parameter sheet clears the display fields; it also hands over the
    // brightness word it read.
    connect(MainParams, &MainParamsSheet::displaySettingsCleared, Display, &DisplaySheet::ClearForRead);
    connect(MainParams, &MainParamsSheet::brightnessRead, Display, &DisplaySheet::ShowBrightness);

    GroupBoxNetSchKp =
        new SchemeRatiosArea(services_, *TimerSaveMaxVal, PageControl2or3Elem, TabSheet3, TabSheet4, TSSetMetrol);
    auto *metrology = static_cast<QVBoxLayout *>(TSSetMetrol->layout());
    // Index 0 places the scheme area above PageControl2or3Elem, which the constructor added
    // earlier.
    metrology->insertWidget(0, GroupBoxNetSchKp);
    ApdStatusLight1 = new StatusLamp;
    ApdStatusLight1->setObjectName(QStringLiteral("ApdStatusLight1"));
    // Evaluated each time it is called, not once: true while the main-parameter or the display
    // sheet is the current one.
    const auto measuringPaused = [this] {
        QWidget *sheet = PageControlSetAllParam->currentWidget();
        return sheet == TSSetParam || sheet == sTabSetInd;
    };
    Metrology = new MetrologyPanel(services_, *GroupBoxNetSchKp, PageControl2or3Elem, TabSheet3, TabSheet4,
                                   ApdStatusLight1, measuringPaused, TSSetMetrol);
    metrology->addWidget(Metrology);
    // The stretch keeps the metrology contents packed at the top of the sheet.
    metrology->addStretch(1);
    // The calibration controls go off when a main-parameter read starts; writeConfirmed turns them
    // on again at a ListWrite confirmation.
    connect(MainParams, &MainParamsSheet::mainReadStarted, Metrology,
            [this] { Metrology->EnableCalibControls(false); });

    ApdStatusLight2 = new StatusLamp;
    ApdStatusLight2->setObjectName(QStringLiteral("ApdStatusLight2"));
    CurrentOuts = new CurrentOutputsSheet(services_, ApdStatusLight2, TSSetCurrent);
    addToSheet(TSSetCurrent, CurrentOuts);
    // The current-output sheet can ask the scheme area to re-show the scheme panels.
    connect(CurrentOuts, &CurrentOutputsSheet::schemePagesWanted, GroupBoxNetSchKp, &SchemeRatiosArea::ShowSchemePages);

    TimeAndPulse = new ClockSheet(services_, *TimerClock, TSSetTime);
    addToSheet(TSSetTime, TimeAndPulse);
}

QList<Page::Answer> SettingsPage::answers()
{
    // Copies the sheet pointers so each handler captures only the sheet it calls, not the page.
    auto *main = MainParams;
    auto *display = Display;
    auto *scheme = GroupBoxNetSchKp;
    auto *metrology = Metrology;
    auto *outputs = CurrentOuts;
    auto *clock = TimeAndPulse;
    // One handler serves all six intermediate write steps; only the store step goes to
    // SaveFinished.
    auto saveStep = [scheme](const Response &r) { scheme->SaveStepConfirmed(r); };
    return {
        {RequestTag::MainParamBlock, [main](const Response &r) { main->ChooseMainParamBlock(r); }},
        {RequestTag::MainParams, [main](const Response &r) { main->ShowMainParam(r); }},
        {RequestTag::DisplayLines, [display](const Response &r) { display->ShowIndParam(r); }},
        {RequestTag::Setpoints, [display](const Response &r) { display->ShowITEUst(r); }},
        {RequestTag::SaveScheme, saveStep},
        {RequestTag::SaveCurrMethod, saveStep},
        {RequestTag::SaveRatio1, saveStep},
        {RequestTag::SaveRatio2, saveStep},
        {RequestTag::SaveRatio3, saveStep},
        {RequestTag::SaveRatio4, saveStep},
        {RequestTag::SaveStore, [scheme](const Response &r) { scheme->SaveFinished(r); }},
        {RequestTag::SchemeRead, [scheme](const Response &r) { scheme->ShowScheme(r); }},
        {RequestTag::CurrMethod, [scheme](const Response &r) { scheme->ShowCurrMethod(r); }},
        {RequestTag::RatioReread, [scheme](const Response &r) { scheme->ShowRatiosRead(r); }},
        {RequestTag::SchemeStart, [metrology](const Response &r) { metrology->SchemeStartRead(r); }},
        {RequestTag::RatioRead, [metrology](const Response &r) { metrology->RatiosRead(r); }},
        {RequestTag::CalibMeasure, [metrology](const Response &r) { metrology->MeasureRead(r); }},
        {RequestTag::CalibValue, [metrology](const Response &r) { metrology->CalibValueWritten(r); }},
        {RequestTag::CalibCmd, [metrology](const Response &r) { metrology->CalibCmdWritten(r); }},
        {RequestTag::CurrStart, [outputs](const Response &r) { outputs->StartCurrCycle(r); }},
        {RequestTag::CurrLimit, [outputs](const Response &r) { outputs->RefreshCurrLimits(r); }},
        {RequestTag::Clock, [clock](const Response &r) { clock->ShowClock(r); }},
        {RequestTag::PulseMode, [clock](const Response &r) { clock->ShowPulseMode(r); }},
    };
}

Page::ConnectionFields SettingsPage::connectionFields() const
{
    return {.port = ComboBoxPort3,
            .speed = ComboBoxBaud2,
            .logicalNumber = Edit2,
            .onEntry = ConnectionFields::OnEntry::LoadAll};
}

// portReady is ignored; entering only reapplies the phase-B method rule.
void SettingsPage::entered(bool)
{
    GroupBoxNetSchKp->ApplyCurrentMethodRule();
}

// Leaving the page is treated as a change of sheet, so running cycles are ended.
void SettingsPage::left()
{
    PageControlSetAllParamChange();
}

// The two checks are independent, and tags other than ListWrite and WordWrite are ignored here.
void SettingsPage::writeConfirmed(RequestTag tag, std::uint16_t reg)
{
    if (tag == RequestTag::ListWrite)
        Metrology->EnableCalibControls(true);
    if (tag == RequestTag::WordWrite)
        MainParams->WriteConfirmed(reg);
}

// Undoes the hiding done in the constructor; TSSetTime's tab becomes selectable.
void SettingsPage::revealHidden()
{
    PageControlSetAllParam->setTabVisible(PageControlSetAllParam->indexOf(TSSetTime), true);
}

// An owner inside this page toggles only MainParams and never reaches Page::lockedBy. Any other
// owner goes to the base handling.
void SettingsPage::lockedBy(const QWidget *owner, bool on)
{
    // The calibration locks the main-parameter sheet beside it; the rest of the page stays usable.
    if (isAncestorOf(owner))
        MainParams->setEnabled(!on);
    else
        Page::lockedBy(owner, on);
}

// Both cycles are checked whichever sheet was left. Each is ended by calling its start/stop button
// handler while its active flag is set.
void SettingsPage::PageControlSetAllParamChange()
{
    if (Metrology->NetActive)
        Metrology->BitBtnSetNetClick();
    if (CurrentOuts->CurrActive)
        CurrentOuts->sBitBtnSetCurrClick();
    GroupBoxNetSchKp->ApplyCurrentMethodRule();
}

// Closing the dialog runs its closeEvent, which calls the dialog's closed callback.
void SettingsPage::closeValueEntry()
{
    Metrology->Form2->close();
}
