/*
 * Builds the metrology panel: the three-wire and four-wire measurement groups on two tab sheets
 * and a bottom row with the start button, the link lamp and the save button, and ties them to the
 * panel's cycle on the shared link. Pressing start sends the scheme-start read, and stepAfter then
 * chains the ratio read and repeated measurement reads, whose answers fill both panels through the
 * channels_ table and CheckNominal. Calibration writes come from the "Ввод" buttons, the
 * value-entry dialog, the spin buttons and the save button. They are queued in place of the
 * cycle's next step only while this panel's cycle runs, and the calibration controls stay disabled
 * until that exchange ends. NetActive, the runner and the shell's page and exit locks are state
 * shared by the start, stop and cycle-end handlers.
 */
#include "metrology_panel.h"

#include "cycle_start.h"
#include "guard.h"
#include "laid_out_size.h"
#include "numbers.h"
#include "registers.h"
#include "scheme_ratios.h"
#include "status_lamp.h"
#include "value_entry_dialog.h"
#include "value_field.h"

#include <QComboBox>
#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStyle>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWindow>

#include <algorithm>
#include <cmath>

using tavro::CycleStep;
using tavro::Link;
using tavro::RequestTag;

namespace {

// The channel number given to the Qs row. CheckNominal returns its value untouched, with no zero
// band, no nominal and no button. Without that early return, NominalOf's default of 0 would blank
// the row to 0.
constexpr int kNoNominalChannel = 22;

// Both captions share BitBtnSetNet and are both passed to FitCaptions when the button is built.
const QString kStart = QStringLiteral("   Старт");
const QString kStop = QStringLiteral("   Стоп");
const QString kEnter = QStringLiteral("Ввод");

// Names a freshly made widget from a Latin-1 string and hands back the same pointer, so making and
// naming fit in one expression.
template <class T> T *named(T *widget, const char *name)
{
    widget->setObjectName(QString::fromLatin1(name));
    return widget;
}

// A measured value: right-aligned in a sunken box.
QLabel *newValueBox(const char *name, QWidget *parent)
{
    auto *box = named(new QLabel(QStringLiteral("0.0"), parent), name);
    box->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setMinimumWidth(90);
    KeepLaidOutSize(box); // a new value every second
    PaintOwnBackdrop(box);
    return box;
}

QLabel *newUnitLabel(const char *name, QWidget *parent)
{
    // Starts as " W"; ShowNetValues replaces it only on the power rows of channels_ that carry a
    // unit label.
    auto *label = named(new QLabel(QStringLiteral(" W"), parent), name);
    label->setMinimumWidth(24);
    KeepLaidOutSize(label);
    return label;
}

QPushButton *newEnterButton(const char *name, QWidget *parent)
{
    return named(new QPushButton(kEnter, parent), name);
}

QGroupBox *newGroup(const QString &caption, QWidget *parent)
{
    return new QGroupBox(caption, parent);
}

// A group's rows of caption, value and its "Ввод" button.
void addEnterRows(QGroupBox *group, std::initializer_list<std::tuple<const char *, QLabel *, QPushButton *>> rows)
{
    // The grid takes the group as parent and becomes its layout; the rows are placed in list order
    // from row 0.
    auto *grid = new QGridLayout(group);
    int row = 0;
    for (const auto &[caption, box, button] : rows) {
        grid->addWidget(new QLabel(QString::fromLatin1(caption), group), row, 0);
        grid->addWidget(box, row, 1);
        grid->addWidget(button, row++, 2);
    }
}

} // namespace

// Two arrow tool buttons stacked with no margins or spacing, each 12 pixels high and 40 wide or 20
// wide. Their object names are the spin's name plus "Up" or "Down".
SpinButton::SpinButton(const char *name, bool wide, QWidget *parent) : QWidget(parent)
{
    setObjectName(QString::fromLatin1(name));
    up = new QToolButton(this);
    up->setObjectName(objectName() + QStringLiteral("Up"));
    up->setArrowType(Qt::UpArrow);
    down = new QToolButton(this);
    down->setObjectName(objectName() + QStringLiteral("Down"));
    down->setArrowType(Qt::DownArrow);
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    for (QToolButton *half : {up, down}) {
        half->setFixedSize(wide ? 40 : 20, 12);
        column->addWidget(half);
    }
}

MetrologyPanel::MetrologyPanel(PageServices &services, SchemeRatiosArea &schemeRatios, QTabWidget *pageControl2or3Elem,
                               QWidget *tabSheet3, QWidget *tabSheet4, StatusLamp *apdStatusLight1,
                               std::function<bool()> measuringPaused, QWidget *parent)
    : QWidget(parent), ApdStatusLight1(apdStatusLight1), services_(services), schemeRatios_(schemeRatios),
      pageControl2or3Elem_(pageControl2or3Elem), measuringPaused_(std::move(measuringPaused))
{
    setObjectName(QStringLiteral("MetrologyPanel"));
    buildThreeWire(tabSheet4);
    buildFourWire(tabSheet3);
    buildBottom();

    // Each row gives a spin, the phase code that UpDownClick sends with a power command, and its
    // up and down handlers. The three-wire Psa and Psc spins share codes 0, 2, 3 and 5 with Pa and
    // Pc. connectHandlers and EnableCalibControls walk this table, so it must be filled before
    // they run.
    spins_ = {{
        {UpDownPa0, 0, &MetrologyPanel::UpDownPa0UpClick, &MetrologyPanel::UpDownPa0DownClick},
        {UpDownPsa0, 0, &MetrologyPanel::UpDownPsa0UpClick, &MetrologyPanel::UpDownPsa0DownClick},
        {UpDownPb0, 1, &MetrologyPanel::UpDownPb0UpClick, &MetrologyPanel::UpDownPb0DownClick},
        {UpDownPc0, 2, &MetrologyPanel::UpDownPc0UpClick, &MetrologyPanel::UpDownPc0DownClick},
        {UpDownPsc0, 2, &MetrologyPanel::UpDownPsc0UpClick, &MetrologyPanel::UpDownPsc0DownClick},
        {UpDownPa1, 3, &MetrologyPanel::UpDownPa1UpClick, &MetrologyPanel::UpDownPa1DownClick},
        {UpDownPsa1, 3, &MetrologyPanel::UpDownPsa1UpClick, &MetrologyPanel::UpDownPsa1DownClick},
        {UpDownPb1, 4, &MetrologyPanel::UpDownPb1UpClick, &MetrologyPanel::UpDownPb1DownClick},
        {UpDownPc1, 5, &MetrologyPanel::UpDownPc1UpClick, &MetrologyPanel::UpDownPc1DownClick},
        {UpDownPsc1, 5, &MetrologyPanel::UpDownPsc1UpClick, &MetrologyPanel::UpDownPsc1DownClick},
    }};
    // The dialog's place, from the main window's corner, and the slot a typed value goes to.
    // Ubc's typed value goes to slot 4 although its "Ввод" button sits by Uca: the instrument's
    // slots, not the screen's rows, decide.
    entries_ = {{
        {StaticTextUan, 70, 220, 0},
        {StaticTextUbn, 70, 280, 1},
        {StaticTextUcn, 70, 340, 2},
        {StaticTextUab, 70, 220, 3},
        {StaticTextUbc, 70, 280, 4},
        {StaticTextIa3, 340, 220, 6},
        {StaticTextIb3, 340, 280, 7},
        {StaticTextIc3, 340, 340, 8},
        {StaticTextIa2, 340, 220, 6},
        {StaticTextIc2, 340, 340, 8},
    }};
    // Every answer fills both panels, in this order.
    channels_ = {{
        {0, StaticTextUan, 0, Button3Uan, nullptr},
        {1, StaticTextUbn, 1, Button3Ubn, nullptr},
        {2, StaticTextUcn, 2, Button3Ucn, nullptr},
        {3, StaticTextIa3, 3, Button3Ian, nullptr},
        {3, StaticTextIa2, 31, nullptr, nullptr},
        {4, StaticTextIb3, 4, Button3Ibn, nullptr},
        {4, StaticTextIb2, 32, nullptr, nullptr},
        {5, StaticTextIc3, 5, Button3Icn, nullptr},
        {5, StaticTextIc2, 33, nullptr, nullptr},
        {6, StaticTextUab, 6, Button2Uan, nullptr},
        {7, StaticTextUbc, 7, nullptr, nullptr},
        {8, StaticTextUca, 8, Button2Ubn, nullptr},
        {9, StaticTextPa, 9, nullptr, StaticTextPa_},
        {10, StaticTextPb, 10, nullptr, StaticTextPb_},
        {11, StaticTextPc, 11, nullptr, StaticTextPc_},
        {21, StaticTextP, 21, nullptr, StaticTextP_},
        {21, StaticTextPs, 21, nullptr, nullptr},
        {22, StaticTextQs, kNoNominalChannel, nullptr, nullptr},
    }};

    // Shown and hidden, never destroyed while the panel lives. It has no parent: a child window
    // would be disabled together with the main window it must stand in for.
    dialog_ = std::make_unique<ValueEntryDialog>(services_.messages);
    // A raw alias of dialog_, valid while the panel lives. sourceText reads the label last
    // double-clicked, and confirmed sends the typed value to that label's slot. closed re-enables
    // the main window that SendInfoToForm2 disabled.
    Form2 = dialog_.get();
    Form2->sourceText = [this] {
        auto *label = qobject_cast<QLabel *>(Form2Source);
        return label ? label->text() : QString();
    };
    Form2->confirmed = [this](float value) { SetCalibValue(value); };
    Form2->closed = [this] { window()->setEnabled(true); };

    connectHandlers();
    connectLink();
    // Needs spins_ and every "Ввод" button already built.
    EnableCalibControls(true);

    // Start state.
    if (pageControl2or3Elem_) {
        // Hidden until RatiosRead shows it, so the scheme pages appear only once the ratios are
        // known.
        pageControl2or3Elem_->setDocumentMode(true);
        pageControl2or3Elem_->hide();
    }
    ApdStatusLight1->setInSight(false);
    EnableCalibControls(true);
    // Save is offered only while a started cycle holds the locks; BitBtnSetNetClick enables it.
    BitBtnSeveSetInfo->setEnabled(false);
}

MetrologyPanel::~MetrologyPanel() = default;

// ---- building ---------------------------------------------------------------------------------

void MetrologyPanel::buildThreeWire(QWidget *sheet)
{
    // Line voltages with two "Ввод" buttons, currents without any, the totals P and Q, and spin
    // buttons for phases A and C only.
    QGroupBox *voltage = newGroup(QStringLiteral("Напряжение линейное"), sheet);
    StaticTextUab = newValueBox("StaticTextUab", voltage);
    StaticTextUbc = newValueBox("StaticTextUbc", voltage);
    StaticTextUca = newValueBox("StaticTextUca", voltage);
    Button2Uan = newEnterButton("Button2Uan", voltage);
    Button2Ubn = newEnterButton("Button2Ubn", voltage);
    auto *vGrid = new QGridLayout(voltage);
    vGrid->addWidget(new QLabel(QStringLiteral("Uab ="), voltage), 0, 0);
    vGrid->addWidget(StaticTextUab, 0, 1);
    vGrid->addWidget(Button2Uan, 0, 2);
    vGrid->addWidget(new QLabel(QStringLiteral("Ubc ="), voltage), 1, 0);
    vGrid->addWidget(StaticTextUbc, 1, 1);
    vGrid->addWidget(Button2Ubn, 1, 2);
    vGrid->addWidget(new QLabel(QStringLiteral("Uca ="), voltage), 2, 0);
    // The Uca row has no button of its own.
    vGrid->addWidget(StaticTextUca, 2, 1);

    QGroupBox *current = newGroup(QStringLiteral("Ток"), sheet);
    StaticTextIa2 = newValueBox("StaticTextIa2", current);
    StaticTextIb2 = newValueBox("StaticTextIb2", current);
    StaticTextIc2 = newValueBox("StaticTextIc2", current);
    auto *iGrid = new QGridLayout(current);
    int row = 0;
    for (auto [caption, box] : {std::pair{"Ia =", StaticTextIa2}, {"Ib =", StaticTextIb2}, {"Ic =", StaticTextIc2}}) {
        iGrid->addWidget(new QLabel(QString::fromLatin1(caption), current), row, 0);
        iGrid->addWidget(box, row++, 1);
    }

    QGroupBox *power = newGroup(QStringLiteral("Мощность"), sheet);
    StaticTextPs = newValueBox("StaticTextPs", power);
    StaticTextQs = newValueBox("StaticTextQs", power);
    UpDownPsa1 = new SpinButton("UpDownPsa1", true, power);
    UpDownPsa0 = new SpinButton("UpDownPsa0", false, power);
    UpDownPsc1 = new SpinButton("UpDownPsc1", true, power);
    UpDownPsc0 = new SpinButton("UpDownPsc0", false, power);
    auto *pGrid = new QGridLayout(power);
    pGrid->addWidget(new QLabel(QStringLiteral("P ="), power), 0, 0);
    pGrid->addWidget(StaticTextPs, 0, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("Q ="), power), 1, 0);
    pGrid->addWidget(StaticTextQs, 1, 1);
    pGrid->addWidget(new QLabel(QStringLiteral("фаза A"), power), 2, 0);
    pGrid->addWidget(UpDownPsa1, 2, 1, Qt::AlignLeft);
    pGrid->addWidget(UpDownPsa0, 2, 2);
    pGrid->addWidget(new QLabel(QStringLiteral("фаза C"), power), 3, 0);
    pGrid->addWidget(UpDownPsc1, 3, 1, Qt::AlignLeft);
    pGrid->addWidget(UpDownPsc0, 3, 2);

    auto *row3 = new QHBoxLayout;
    for (QGroupBox *group : {voltage, current, power})
        row3->addWidget(group);
    // The sheet must already carry a box layout, since the cast is unchecked.
    static_cast<QBoxLayout *>(sheet->layout())->addLayout(row3);
}

void MetrologyPanel::buildFourWire(QWidget *sheet)
{
    // Phase voltages and currents, each with a "Ввод" button, then phase powers with unit labels
    // and two spins each, and the total P.
    QGroupBox *voltage = newGroup(QStringLiteral("Напряжение"), sheet);
    StaticTextUan = newValueBox("StaticTextUan", voltage);
    StaticTextUbn = newValueBox("StaticTextUbn", voltage);
    StaticTextUcn = newValueBox("StaticTextUcn", voltage);
    Button3Uan = newEnterButton("Button3Uan", voltage);
    Button3Ubn = newEnterButton("Button3Ubn", voltage);
    Button3Ucn = newEnterButton("Button3Ucn", voltage);
    addEnterRows(voltage, {{"Ua =", StaticTextUan, Button3Uan},
                           {"Ub =", StaticTextUbn, Button3Ubn},
                           {"Uc =", StaticTextUcn, Button3Ucn}});

    QGroupBox *current = newGroup(QStringLiteral("Ток"), sheet);
    StaticTextIa3 = newValueBox("StaticTextIa3", current);
    StaticTextIb3 = newValueBox("StaticTextIb3", current);
    StaticTextIc3 = newValueBox("StaticTextIc3", current);
    Button3Ian = newEnterButton("Button3Ian", current);
    Button3Ibn = newEnterButton("Button3Ibn", current);
    Button3Icn = newEnterButton("Button3Icn", current);
    addEnterRows(current, {{"Ia =", StaticTextIa3, Button3Ian},
                           {"Ib =", StaticTextIb3, Button3Ibn},
                           {"Ic =", StaticTextIc3, Button3Icn}});

    QGroupBox *power = newGroup(QStringLiteral("Мощность активная"), sheet);
    StaticTextPa = newValueBox("StaticTextPa", power);
    StaticTextPb = newValueBox("StaticTextPb", power);
    StaticTextPc = newValueBox("StaticTextPc", power);
    StaticTextP = newValueBox("StaticTextP", power);
    StaticTextPa_ = newUnitLabel("StaticTextPa_", power);
    StaticTextPb_ = newUnitLabel("StaticTextPb_", power);
    StaticTextPc_ = newUnitLabel("StaticTextPc_", power);
    StaticTextP_ = newUnitLabel("StaticTextP_", power);
    UpDownPa1 = new SpinButton("UpDownPa1", true, power);
    UpDownPb1 = new SpinButton("UpDownPb1", true, power);
    UpDownPc1 = new SpinButton("UpDownPc1", true, power);
    UpDownPa0 = new SpinButton("UpDownPa0", false, power);
    UpDownPb0 = new SpinButton("UpDownPb0", false, power);
    UpDownPc0 = new SpinButton("UpDownPc0", false, power);
    auto *pGrid = new QGridLayout(power);
    int row = 0;
    for (auto [caption, box, unit, wide, narrow] :
         {std::tuple{"Pa =", StaticTextPa, StaticTextPa_, UpDownPa1, UpDownPa0},
          {"Pb =", StaticTextPb, StaticTextPb_, UpDownPb1, UpDownPb0},
          {"Pc =", StaticTextPc, StaticTextPc_, UpDownPc1, UpDownPc0},
          {"P =", StaticTextP, StaticTextP_, static_cast<SpinButton *>(nullptr), static_cast<SpinButton *>(nullptr)}}) {
        pGrid->addWidget(new QLabel(QString::fromLatin1(caption), power), row, 0);
        pGrid->addWidget(box, row, 1);
        pGrid->addWidget(unit, row, 2);
        if (wide) {
            pGrid->addWidget(wide, row, 3);
            pGrid->addWidget(narrow, row, 4);
        }
        ++row;
    }

    auto *row3 = new QHBoxLayout;
    for (QGroupBox *group : {voltage, current, power})
        row3->addWidget(group);
    static_cast<QBoxLayout *>(sheet->layout())->addLayout(row3);
}

void MetrologyPanel::buildBottom()
{
    // Starts as "Старт"; SchemeStartRead switches it to "Стоп" and StopSetNet back.
    BitBtnSetNet = named(new QPushButton(kStart, this), "BitBtnSetNet");
    BitBtnSetNet->setMinimumSize(110, 30);
    FitCaptions(BitBtnSetNet, {kStart, kStop});
    BitBtnSeveSetInfo = named(new QPushButton(this), "BitBtnSeveSetInfo");
    BitBtnSeveSetInfo->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    BitBtnSeveSetInfo->setMinimumSize(40, 30);
    // The lamp was made by the window; it belongs next to "Установить связь:".
    if (QWidget *holder = ApdStatusLight1->parentWidget(); holder && holder->layout())
        holder->layout()->removeWidget(ApdStatusLight1);

    // Adding the lamp to this row makes the panel its parent; it was first taken out of its old
    // layout so that layout keeps no item for it.
    auto *row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(new QLabel(QStringLiteral("Установить связь:"), this));
    row->addWidget(BitBtnSetNet);
    row->addWidget(ApdStatusLight1);
    row->addSpacing(40);
    row->addWidget(new QLabel(QStringLiteral("Сохранить изменения:"), this));
    row->addWidget(BitBtnSeveSetInfo);
    row->addStretch(1);
}

void MetrologyPanel::connectHandlers()
{
    tavro::MessageSink &messages = services_.messages;
    // Each button handler runs through tavro::Guarded with the page's message sink.
    auto onClick = [&](QAbstractButton *button, auto handler) {
        connect(button, &QAbstractButton::clicked, this, tavro::Guarded(messages, handler));
    };
    onClick(BitBtnSetNet, [this] { BitBtnSetNetClick(); });
    onClick(BitBtnSeveSetInfo, [this] { BitBtnSeveSetInfoClick(); });
    // The three phase buttons share one handler, which finds the phase from the clicked button.
    for (QPushButton *button : {Button3Uan, Button3Ubn, Button3Ucn})
        onClick(button, [this, button] { Button3UanClick(button); });
    for (QPushButton *button : {Button3Ian, Button3Ibn, Button3Icn})
        onClick(button, [this, button] { Button3IanClick(button); });
    onClick(Button2Uan, [this] { Button2UanClick(); });
    onClick(Button2Ubn, [this] { Button2UbnClick(); });
    for (const Spin &spin : spins_) {
        // Calls the table's member-function pointer on this panel.
        onClick(spin.button->up, [this, h = spin.upClick] { (this->*h)(); });
        onClick(spin.button->down, [this, h = spin.downClick] { (this->*h)(); });
    }
    for (const EntryField &entry : entries_)
        entry.field->installEventFilter(this);
}

// The cycle's part of every exchange: the runner's lamp, the calibration controls, how it ends.
void MetrologyPanel::connectLink()
{
    Link &link = services_.link;
    // next decides each following step. After an exception on the scheme-start read the cycle
    // ends, and after any other exception it returns to measuring. A failed first step ends it.
    cycle_.next = [this](const tavro::TInquiry &done) { return stepAfter(done); };
    cycle_.afterException = [this](const tavro::TInquiry &done) -> std::optional<CycleStep> {
        if (done.Tag == RequestTag::SchemeStart)
            return std::nullopt; // the cycle had not begun
        return CycleStep{InqMeasure};
    };
    cycle_.afterFailure = EndIfFirstStepFails(link, RequestTag::SchemeStart);
    cycle_.countsFailures = true;
    connect(&link, &Link::cycleEnded, this, &MetrologyPanel::cycleEnded);
    // These signals come from the link for any exchange, not only this panel's cycle. The lamp
    // shows blue while the runner sends a write and green for a read.
    connect(&link, &Link::answerAccepted, this, [this] {
        ApdStatusLight1->setInSight(true);
        ApdStatusLight1->setLit(true);
    });
    connect(&link, &Link::exchangeEnded, this, &MetrologyPanel::exchangeEnded);
    connect(&link, &Link::runnerSent, this, [this](bool write) {
        ApdStatusLight1->setInSight(true);
        ApdStatusLight1->setLit(true);
        ApdStatusLight1->setColor(write ? Qt::blue : Qt::green);
    });
    // A runner that gives up stops this panel as if Стоп were pressed.
    connect(&link, &Link::runnerGaveUp, this, [this] { StopSetNet(); });
}

// An answer only puts the lamp out of sight. An exception gives back the calibration and scheme
// controls and hides progress. A time-out gives back the scheme controls only when no cycle is
// active. CRC and port failures change nothing here.
void MetrologyPanel::exchangeEnded(tavro::ExchangeOutcome outcome)
{
    using tavro::ExchangeOutcome;
    switch (outcome) {
    case ExchangeOutcome::Answered:
        ApdStatusLight1->setInSight(false);
        break;
    case ExchangeOutcome::Exception:
        EnableCalibControls(true);
        schemeRatios_.EnableSchKp(true);
        if (services_.progress)
            services_.progress->hide();
        ApdStatusLight1->setInSight(false);
        break;
    case ExchangeOutcome::CrcError:
        break;
    case ExchangeOutcome::TimedOut:
        EnableCalibControls(true);
        if (!NetActive)
            schemeRatios_.EnableSchKp(true);
        if (services_.progress)
            services_.progress->hide();
        break;
    case ExchangeOutcome::PortFailed:
        break;
    }
}

bool MetrologyPanel::eventFilter(QObject *watched, QEvent *e)
{
    // A double click on a field of entries_ opens the dialog and is consumed; every other event
    // passes on.
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (auto *field = qobject_cast<QWidget *>(watched); field && entryOf(field)) {
            tavro::RunGuarded(services_.messages, [this, field] { SendInfoToForm2(field); });
            return true;
        }
    }
    return QWidget::eventFilter(watched, e);
}

// ---- the cycle --------------------------------------------------------------------------------

void MetrologyPanel::BitBtnSetNetClick()
{
    // A second press stops the cycle. StopSetNet unlocks the exit but not the other pages, so both
    // are given back here, along with the save button.
    if (NetActive) {
        StopSetNet();
        BitBtnSeveSetInfo->setEnabled(false);
        services_.shell.lockOtherPages(this, false);
        services_.shell.lockExit(this, false);
        return;
    }
    // A logical number that is not one stops the start before anything changes.
    const std::uint16_t slave = services_.settingsLogicalNumber();
    // Set before the start: the scheme-start read is the one step sent at once.
    InqSchemeStart.Addr = slave;
    // Nothing went out: the other pages must not stay locked for a cycle that never began.
    if (!StartCycle(services_.link, cycle_, InqSchemeStart))
        return;
    // Every step of the cycle goes to the logical number it started with, the writes asked for
    // during it included: the field may be changed or emptied meanwhile.
    for (tavro::TInquiry *step : {&InqRatioRead, &InqMeasure, &InqCalibValue, &InqCalibCmd})
        step->Addr = slave;
    // Reached only after StartCycle succeeded, so a start that sent nothing leaves the locks and
    // save button as they were.
    BitBtnSeveSetInfo->setEnabled(true);
    services_.shell.lockOtherPages(this, true);
    services_.shell.lockExit(this, true);
}

void MetrologyPanel::StopSetNet()
{
    if (pageControl2or3Elem_)
        pageControl2or3Elem_->hide();
    BitBtnSetNet->setText(kStart);
    tavro::Runner &runner = services_.link.runner();
    // Stops the runner only when it runs this panel's cycle, leaving another sheet's cycle
    // running.
    if (runner.runs(cycle_))
        runner.stop();
    NetActive = false;
    // Closing the dialog runs its closed callback, which re-enables the main window.
    Form2->close();
    schemeRatios_.EnableSchKp(true);
    ApdStatusLight1->setInSight(false);
    if (services_.progress)
        services_.progress->hide();
    services_.shell.lockExit(this, false);
}

void MetrologyPanel::SchemeStartRead(const tavro::Response &answer)
{
    BitBtnSetNet->setText(kStop);
    // From here on cycleEnded no longer gives back the locks, since the cycle has begun.
    NetActive = true;
    // Word 0 chooses the scheme: nonzero means three-wire and list position 0; for example, 0
    // means four-wire and position 1.
    const bool threeWire = tavro::RegToWord(answer.data(), 0) != 0;
    schemeRatios_.ComboBoxSetSch->setCurrentIndex(threeWire ? 0 : 1); // "трехпроводная", "четырехпроводная"
    schemeRatios_.ThreeWire = threeWire;
    schemeRatios_.ShowSchemePages();
    schemeRatios_.EnableSchKp(false);
}

void MetrologyPanel::RatiosRead(const tavro::Response &answer)
{
    // The ratios come before the pages are shown, because NominalOf takes every nominal from the
    // maxima set here.
    schemeRatios_.ShowRatios(answer);
    schemeRatios_.CalcNominalPower();
    if (pageControl2or3Elem_)
        pageControl2or3Elem_->show();
    schemeRatios_.ShowSchemePages();
}

void MetrologyPanel::MeasureRead(const tavro::Response &answer)
{
    ShowNetValues(answer);
}

void MetrologyPanel::CalibValueWritten(const tavro::Response &)
{
    // Gives back the controls queueWrite disabled, once the reference write is answered.
    EnableCalibControls(true);
}

void MetrologyPanel::CalibCmdWritten(const tavro::Response &)
{
    // Likewise after a command's answer, the store command included.
    EnableCalibControls(true);
}

// What the cycle sends after each answer; a write asked for meanwhile goes first, in its place.
std::optional<CycleStep> MetrologyPanel::stepAfter(const tavro::TInquiry &done) const
{
    // The chain is scheme start, then ratio read, then measurement after measurement. A queued
    // write replaces one step, and its answer leads back to a measurement.
    switch (done.Tag) {
    case RequestTag::SchemeStart:
        return CycleStep{InqRatioRead};
    case RequestTag::CalibMeasure:
        // The settings page shows the main parameters or the display, changed to before the
        // cycle began (a change after that stops it): the polling ends, the panel stays on.
        if (measuringPaused_())
            return std::nullopt;
        return CycleStep{InqMeasure};
    case RequestTag::CalibCmd:
        // The instrument is slow after a command: it is asked again a tick after its answer, and
        // given longer to answer that once.
        return CycleStep{tavro::WithTimeout(InqMeasure, tavro::kLongAnswerTimeoutMs), tavro::kRunnerTickMs};
    default: // the transformer values, or a reference written
        return CycleStep{InqMeasure};
    }
}

void MetrologyPanel::cycleEnded(const tavro::Cycle *cycle, tavro::CycleEnd how)
{
    // The start read met a time-out or an exception: the cycle ended before it began, and what its
    // start took is given back. A cycle that began stays on when its polling pauses, until stopped.
    if (cycle != &cycle_ || how != tavro::CycleEnd::Finished || NetActive)
        return;
    // Gives back what BitBtnSetNetClick took: the save button and the page and exit locks.
    ApdStatusLight1->setInSight(false);
    BitBtnSeveSetInfo->setEnabled(false);
    services_.shell.lockOtherPages(this, false);
    services_.shell.lockExit(this, false);
}

// ---- showing the values -----------------------------------------------------------------------

void MetrologyPanel::ShowNetValues(const tavro::Response &answer)
{
    const tavro::RegisterData data = answer.data();
    // For each row: the value at its index, checked against its channel's nominal, then the unit
    // for power rows and the scaled text.
    for (const Channel &c : channels_) {
        bool noData = false; // no data reads as 0 and shows as "0.0"
        const float shown = CheckNominal(c.channel, tavro::RegToFloat(data, std::size_t(c.value), noData));
        if (c.unit)
            c.unit->setText(tavro::PowerUnitText(shown));
        c.shown->setText(tavro::ScaledValueText(shown));
    }
}

float MetrologyPanel::NominalOf(int channel) const
{
    const SchemeRatiosArea &r = schemeRatios_;
    // Every nominal is a maximum from the ratios times kInverse13.
    auto nominal = [](float base) { return float(static_cast<long double>(base) * tavro::kInverse13); };
    switch (channel) {
    case 0:
    case 1:
    case 2: {
        const float line = nominal(r.UMax);
        // In the four-wire scheme, the phase voltages' nominal is the line value times
        // kPhaseNominalFactor; in the three-wire scheme it is the line value itself.
        return r.ThreeWire ? line : float(static_cast<long double>(line) * tavro::kPhaseNominalFactor);
    }
    case 3:
    case 4:
    case 5:
    // The three-wire current channels share the four-wire currents' nominal.
    case 31:
    case 32:
    case 33:
        return nominal(r.IMax);
    case 6:
    case 7:
    case 8:
        return nominal(r.UMaxLine);
    case 9:
    case 10:
    case 11:
        return nominal(r.PPhaseMax);
    case 21:
        return nominal(r.PTotalMax);
    // Any channel not listed, kNoNominalChannel among them, has nominal 0.
    default:
        return 0;
    }
}

float MetrologyPanel::CheckNominal(int channel, float v)
{
    if (channel == kNoNominalChannel)
        return v;
    // A value inside the zero band, on either side of 0, shows as 0.
    if (-tavro::kZeroBand < v && v < tavro::kZeroBand)
        v = 0;
    const float nominal = NominalOf(channel);
    // A channel whose nominal works out to 0 shows 0 whatever was measured.
    if (nominal == 0)
        return 0;
    // Only the first row with this channel and a governed button is touched. The button is enabled
    // only while the value exceeds kEnterThreshold times the nominal, so a negative or small value
    // disables it.
    for (const Channel &c : channels_) {
        if (c.channel == channel && c.governed) {
            c.governed->setEnabled(static_cast<long double>(v) > tavro::kEnterThreshold * nominal);
            break;
        }
    }
    return v;
}

// ---- calibration writes -----------------------------------------------------------------------

void MetrologyPanel::EnableCalibControls(bool enabled)
{
    // Covers every spin in spins_ and all eight "Ввод" buttons.
    for (const Spin &spin : spins_)
        spin.button->setEnabled(enabled);
    for (QPushButton *button :
         {Button3Uan, Button3Ubn, Button3Ucn, Button3Ian, Button3Ibn, Button3Icn, Button2Uan, Button2Ubn})
        button->setEnabled(enabled);
}

// A write goes in place of the cycle's next step; it has no place in another sheet's cycle.
void MetrologyPanel::queueWrite(const tavro::TInquiry &write)
{
    tavro::Runner &runner = services_.link.runner();
    // Outside this panel's running cycle, the write is dropped and the controls stay as they are.
    if (!runner.runs(cycle_))
        return;
    runner.queueWrite(write);
    // The controls stay disabled until the write's answer, an exception or a time-out gives them
    // back.
    EnableCalibControls(false);
}

void MetrologyPanel::queueCalibValue(int slot, float value)
{
    // Each slot is four registers past kCalibReferences; for example, slot 6 writes at
    // kCalibReferences + 24, and slot 4 at + 16.
    InqCalibValue.Reg = std::uint16_t(tavro::reg::kCalibReferences + 4 * slot);
    InqCalibValue.FValue = value;
    queueWrite(InqCalibValue);
}

void MetrologyPanel::queueCalibCmd(std::uint16_t reg, std::uint16_t value, int answerTimeoutMs)
{
    InqCalibCmd.Reg = reg;
    InqCalibCmd.Value = value;
    InqCalibCmd.TimeoutMs = answerTimeoutMs;
    queueWrite(InqCalibCmd);
}

void MetrologyPanel::Button3UanClick(QPushButton *button)
{
    const std::array<QPushButton *, 3> phases{Button3Uan, Button3Ubn, Button3Ucn};
    // k is 0 to 2 for the three phase buttons, and 3 for any other button, which is ignored.
    const auto k = std::find(phases.begin(), phases.end(), button) - phases.begin();
    if (k == 3)
        return;
    // The phase reference is UMax times kPhaseReferenceFactor times kInverse13, sent to slot k;
    // for example, Button3Ubn writes slot 1.
    const long double phase = static_cast<long double>(schemeRatios_.UMax) * tavro::kPhaseReferenceFactor;
    queueCalibValue(int(k), float(phase * tavro::kInverse13));
}

void MetrologyPanel::Button3IanClick(QPushButton *button)
{
    const std::array<QPushButton *, 3> phases{Button3Ian, Button3Ibn, Button3Icn};
    const auto k = std::find(phases.begin(), phases.end(), button) - phases.begin();
    if (k == 3)
        return;
    // Current references are IMax times kInverse13 in slots 6 to 8; for example, Button3Icn writes
    // slot 8.
    queueCalibValue(6 + int(k), float(static_cast<long double>(schemeRatios_.IMax) * tavro::kInverse13));
}

void MetrologyPanel::Button2UanClick()
{
    // The line-voltage references take UMax times kInverse13 without the phase factor, to slot 3
    // here and slot 4 in Button2UbnClick.
    queueCalibValue(3, float(static_cast<long double>(schemeRatios_.UMax) * tavro::kInverse13));
}

void MetrologyPanel::Button2UbnClick()
{
    queueCalibValue(4, float(static_cast<long double>(schemeRatios_.UMax) * tavro::kInverse13));
}

void MetrologyPanel::BitBtnSeveSetInfoClick()
{
    // The store command carries 0 and the long answer time-out; stepAfter then waits a tick before
    // the next measurement.
    queueCalibCmd(tavro::reg::kStore, 0, tavro::kLongAnswerTimeoutMs);
}

int MetrologyPanel::PhaseCodeOf(const SpinButton *spin) const
{
    // Returns the code of the first matching row, or -1 for a spin not in spins_.
    for (const Spin &s : spins_)
        if (s.button == spin)
            return s.code;
    return -1;
}

void MetrologyPanel::UpDownClick(SpinButton *spin, bool up)
{
    const int code = PhaseCodeOf(spin);
    if (code < 0)
        return;
    // Up goes to kPowerUp and down to kPowerDown, with the phase code as the value; for example,
    // UpDownPsc1 up sends 5 to kPowerUp.
    queueCalibCmd(up ? tavro::reg::kPowerUp : tavro::reg::kPowerDown, std::uint16_t(code));
}

// ---- the value-entry dialog -------------------------------------------------------------------

const MetrologyPanel::EntryField *MetrologyPanel::entryOf(const QWidget *field) const
{
    // A linear search of entries_, giving nullptr for a field not in the table.
    for (const EntryField &entry : entries_)
        if (entry.field == field)
            return &entry;
    return nullptr;
}

int MetrologyPanel::SlotOf(const QWidget *field) const
{
    const EntryField *entry = entryOf(field);
    // -1 marks a field with no slot; SetCalibValue then sends nothing.
    return entry ? entry->slot : -1;
}

void MetrologyPanel::SendInfoToForm2(QWidget *field)
{
    const EntryField *entry = entryOf(field);
    if (!entry)
        return;
    // Remembered so sourceText and SetCalibValue know which field the dialog serves.
    Form2Source = field;
    QWidget *main = window();
    if (QWindow *mainHandle = main->windowHandle()) {
        // Forces a native window, so windowHandle is not null when the transient parent is set.
        Form2->winId();
        Form2->windowHandle()->setTransientParent(mainHandle); // stays above the main window
    }
    Form2->show();
    // The main window stays disabled until the dialog's closed callback.
    main->setEnabled(false);
    // Placed from the main window's corner by the entry's offsets; for example, Ic3 opens 340
    // pixels right and 340 down.
    Form2->move(main->pos() + QPoint(entry->left, entry->top));
    Form2->activateWindow();
    Form2->FormActivate(); // the window system may activate it later; the text is the same then
}

void MetrologyPanel::SetCalibValue(float value)
{
    // The slot comes from the last double-clicked field, so Ia2 and Ia3 both write slot 6.
    const int slot = SlotOf(Form2Source);
    if (slot < 0)
        return;
    // Dropped by queueWrite if the cycle is no longer running.
    queueCalibValue(slot, value);
}
