/*
 * Builds the current-output adjustment sheet: a variant selector, a start/stop button for an
 * exchange cycle, a choice of limit, and per output a measured-value field with arrows of three
 * step sizes. StartCycle sends InqCurrStart. StartCurrCycle, given its answer, switches the sheet
 * into adjustment, and stepAfter then keeps the cycle going: the mode write first, register 532
 * reads after. Limit, arrow, "Ввод" and save clicks fill one of the prepared inquiries and pass it
 * to queueWrite, which lets it in only while this sheet's cycle runs. Every StopSetCurr call sends
 * a zero to the output-mode register.
 */
#include "current_outputs_sheet.h"

#include "cycle_start.h"
#include "guard.h"
#include "laid_out_size.h"
#include "numbers.h"
#include "registers.h"
#include "status_lamp.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// The instrument needs a moment after a mode, adjustment or store write before it is asked again.
constexpr int kAfterWritePauseMs = 3000;
// Adjustment codes. Fine steps are the output index 0..2 at the middle limit and 3..5 otherwise;
// tens are 10..12; hundreds are 20..22. Each goes to the adjust-up or adjust-down register.
constexpr int kStepCodeUpper = 3;
constexpr int kStepCodeTens = 10;
constexpr int kStepCodeHundreds = 20;

// The button shows kStart while idle and kStop while the cycle runs; StartCurrCycle and
// StopSetCurr swap the two.
const QString kStart = QStringLiteral("   Старт");
const QString kStop = QStringLiteral("   Стоп");

// Texts of the three measured-value fields for each variant, by limit (upper, middle, lower).
const QString kLimitTexts[2][3] = {
    {QStringLiteral("5.0"), QStringLiteral("0.0"), QStringLiteral("-5.0")},
    {QStringLiteral("20.0"), QStringLiteral("12.0"), QStringLiteral("4.0")},
};

QPushButton *NewButton(const QString &caption, const QString &objectName, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(objectName);
    return button;
}

} // namespace

// ---- small controls -----------------------------------------------------------------------------

LimitRadioGroup::LimitRadioGroup(const QString &title, const QStringList &items, int initialIndex, QWidget *parent)
    : QGroupBox(title, parent), buttons_(new QButtonGroup(this))
{
    auto *column = new QVBoxLayout(this);
    for (int i = 0; i < items.size(); ++i) {
        auto *radio = new QRadioButton(items[i], this);
        // Button ids are the item indexes, so checkedId() is the selected index.
        buttons_->addButton(radio, i);
        column->addWidget(radio);
    }
    // An initialIndex with no button leaves none checked.
    if (QAbstractButton *initial = buttons_->button(initialIndex))
        initial->setChecked(true);
    // Only the toggle to checked emits clicked, so switching between two buttons emits once rather
    // than also for the one unchecked.
    connect(buttons_, &QButtonGroup::idToggled, this, [this](int, bool checked) {
        if (checked)
            emit clicked();
    });
}

int LimitRadioGroup::itemIndex() const
{
    // -1 when no button is checked.
    return buttons_->checkedId();
}

void LimitRadioGroup::setItemIndex(int index)
{
    // An index with no button changes nothing, and the previous choice stays checked.
    if (QAbstractButton *b = buttons_->button(index))
        b->setChecked(true);
}

QRadioButton *LimitRadioGroup::button(int index) const
{
    // Every button was added as a QRadioButton, so the cast holds; an index with no button gives
    // null.
    return static_cast<QRadioButton *>(buttons_->button(index));
}

AdjustUpDown::AdjustUpDown(QWidget *parent) : QWidget(parent)
{
    upButton = new QToolButton(this);
    upButton->setArrowType(Qt::UpArrow);
    upButton->setObjectName(QStringLiteral("up"));
    downButton = new QToolButton(this);
    downButton->setArrowType(Qt::DownArrow);
    downButton->setObjectName(QStringLiteral("down"));
    auto *column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(upButton);
    column->addWidget(downButton);
    connect(upButton, &QToolButton::clicked, this, [this] { press(true); });
    connect(downButton, &QToolButton::clicked, this, [this] { press(false); });
}

void AdjustUpDown::setPosition(int position)
{
    // Kept between kMin and kMax. A press beyond either end leaves position_ at the bound, but
    // press still emits clicked.
    position_ = std::clamp(position, kMin, kMax);
}

void AdjustUpDown::press(bool up)
{
    setPosition(position_ + (up ? 1 : -1));
    emit clicked(up);
}

DecimalSpinEdit::DecimalSpinEdit(QWidget *parent) : QAbstractSpinBox(parent)
{
    QFont digits(QStringLiteral("Monospace"));
    digits.setStyleHint(QFont::TypeWriter);
    digits.setPointSize(16);
    digits.setBold(true);
    setFont(digits);
    setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    setText(QStringLiteral("0,000"));
}

void DecimalSpinEdit::setText(const QString &text)
{
    // Writes straight to the line edit; this spin box keeps no numeric value of its own, so the
    // text is the value.
    lineEdit()->setText(text);
}

void DecimalSpinEdit::stepBy(int steps)
{
    // Each arrow step adds 0.001 and rewrites the text with three decimals: 4.000 stepped up twice
    // becomes 4.002, in LocaleFixedText's form.
    const std::optional<double> value = tavro::ParseFloatAnyMark(text());
    if (!value)
        return; // the arrows leave a text that is not a number alone
    setText(tavro::LocaleFixedText(*value + 0.001 * steps, 3));
}

QAbstractSpinBox::StepEnabled DecimalSpinEdit::stepEnabled() const
{
    // A read-only field offers no steps; otherwise both directions are always offered, with no
    // bounds.
    return isReadOnly() ? StepNone : (StepUpEnabled | StepDownEnabled);
}

// ---- the sheet ----------------------------------------------------------------------------------

CurrentOutputsSheet::CurrentOutputsSheet(PageServices &services, StatusLamp *apdStatusLight2, QWidget *parent)
    : QWidget(parent), ApdStatusLight2(apdStatusLight2), services_(services)
{
    // Builds the variant group, the commands, the limit group and one group per output. It then
    // wires the handlers, disables the adjustment controls and connects the link.
    setObjectName(QStringLiteral("CurrentOutputsSheet"));

    auto *layout = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    layout->addLayout(top);

    auto *variantGroup = new QGroupBox(QStringLiteral("Аппаратная реализация"), this);
    sComboBoxSelHwCurr = new QComboBox(variantGroup);
    sComboBoxSelHwCurr->setObjectName(QStringLiteral("sComboBoxSelHwCurr"));
    sComboBoxSelHwCurr->addItems({QStringLiteral("-5mA     0mA     +5mA"), QStringLiteral(" 4mA   12mA   +20mA")});
    // No variant is selected at first; StartCurrCycle sets one from the start answer.
    sComboBoxSelHwCurr->setCurrentIndex(-1);
    sComboBoxSelHwCurr->setMinimumWidth(180);
    sBitBtnSaveSelHwCurr = NewButton(QStringLiteral("Запись"), QStringLiteral("sBitBtnSaveSelHwCurr"), variantGroup);
    auto *variantRow = new QHBoxLayout(variantGroup);
    variantRow->addWidget(sComboBoxSelHwCurr, 1);
    variantRow->addWidget(sBitBtnSaveSelHwCurr);
    top->addWidget(variantGroup);

    sBitBtnSetCurr = NewButton(kStart, QStringLiteral("sBitBtnSetCurr"), this);
    FitCaptions(sBitBtnSetCurr, {kStart, kStop});
    BitBtnSeveHwCurrInfo = NewButton(QString(), QStringLiteral("BitBtnSeveHwCurrInfo"), this);
    BitBtnSeveHwCurrInfo->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));
    auto *commands = new QGridLayout;
    top->addLayout(commands);
    commands->addWidget(new QLabel(QStringLiteral("Установить связь:"), this), 0, 0);
    commands->addWidget(sBitBtnSetCurr, 0, 1);
    if (ApdStatusLight2) // lit and out of sight with every exchange, in its place
        commands->addWidget(ApdStatusLight2, 0, 2);
    commands->addWidget(new QLabel(QStringLiteral("Сохранить изменения:"), this), 1, 0);
    commands->addWidget(BitBtnSeveHwCurrInfo, 1, 1, Qt::AlignLeft);

    // Middle is the initial limit, the one at which all three arrow sizes are enabled.
    sRadioGroupHwCurr = new LimitRadioGroup(
        QStringLiteral("Пределы"),
        {QStringLiteral("Верхний предел"), QStringLiteral("Средний предел"), QStringLiteral("Нижний предел")}, Middle,
        this);
    sRadioGroupHwCurr->setObjectName(QStringLiteral("sRadioGroupHwCurr"));
    top->addWidget(sRadioGroupHwCurr);
    top->addStretch(1);

    // One group per output: the measured value with "Ввод", then the "x 100", "x 10", "x 1" arrows.
    std::array<DecimalSpinEdit *, kOutputs> edits{};
    std::array<QPushButton *, kOutputs> enters{};
    // Indexed by step size first, then by output: steps[0] holds the x 100 arrows of outputs 1 to
    // 3.
    std::array<std::array<AdjustUpDown *, kOutputs>, 3> steps{}; // x 100, x 10, x 1
    const QString stepNames[3] = {QStringLiteral("sUpDownSFast"), QStringLiteral("sUpDownFast"),
                                  QStringLiteral("sUpDownCurr")};
    const QString stepCaptions[3] = {QStringLiteral("x 100"), QStringLiteral("x 10"), QStringLiteral("x 1")};
    auto *outputs = new QHBoxLayout;
    layout->addLayout(outputs);
    for (int t = 0; t < kOutputs; ++t) {
        const QString n = QString::number(t + 1);
        auto *output = new QGroupBox(QStringLiteral("Токовый выход ") + n, this);
        auto *column = new QVBoxLayout(output);
        auto *measured = new QGroupBox(QStringLiteral("Измеренное значение"), output);
        edits[t] = new DecimalSpinEdit(measured);
        edits[t]->setObjectName(QStringLiteral("sDecimalSpinEditCurr") + n);
        enters[t] = NewButton(QStringLiteral("Ввод"), QStringLiteral("sBitBtnEnterCurr") + n, measured);
        auto *measuredRow = new QHBoxLayout(measured);
        measuredRow->addWidget(edits[t], 1);
        measuredRow->addWidget(enters[t]);
        column->addWidget(measured);

        auto *stepGrid = new QGridLayout;
        column->addLayout(stepGrid);
        for (int s = 0; s < 3; ++s) {
            steps[s][t] = new AdjustUpDown(output);
            steps[s][t]->setObjectName(stepNames[s] + n);
            stepGrid->addWidget(new QLabel(stepCaptions[s], output), 0, s, Qt::AlignHCenter);
            stepGrid->addWidget(steps[s][t], 1, s, Qt::AlignHCenter);
        }
        outputs->addWidget(output);
    }
    layout->addStretch(1);
    // The named members keep these widgets; measuredEdits, enterButtons and stepUpDowns rebuild
    // arrays from them.
    sDecimalSpinEditCurr1 = edits[0];
    sDecimalSpinEditCurr2 = edits[1];
    sDecimalSpinEditCurr3 = edits[2];
    sBitBtnEnterCurr1 = enters[0];
    sBitBtnEnterCurr2 = enters[1];
    sBitBtnEnterCurr3 = enters[2];
    sUpDownSFast1 = steps[0][0];
    sUpDownSFast2 = steps[0][1];
    sUpDownSFast3 = steps[0][2];
    sUpDownFast1 = steps[1][0];
    sUpDownFast2 = steps[1][1];
    sUpDownFast3 = steps[1][2];
    sUpDownCurr1 = steps[2][0];
    sUpDownCurr2 = steps[2][1];
    sUpDownCurr3 = steps[2][2];

    tavro::MessageSink &messages = services_.messages;
    auto onClick = [this, &messages](QPushButton *button, auto handler) {
        connect(button, &QPushButton::clicked, this, tavro::Guarded(messages, handler));
    };
    onClick(sBitBtnSaveSelHwCurr, [this] { sBitBtnSaveSelHwCurrClick(); });
    onClick(sBitBtnSetCurr, [this] { sBitBtnSetCurrClick(); });
    onClick(BitBtnSeveHwCurrInfo, [this] { BitBtnSeveHwCurrInfoClick(); });
    connect(sRadioGroupHwCurr, &LimitRadioGroup::clicked, this,
            tavro::Guarded(messages, [this] { sRadioGroupHwCurrClick(); }));
    for (int t = 0; t < kOutputs; ++t) {
        // Each output's "Ввод" passes its index t, 0 to 2, to one shared handler.
        onClick(enters[t], [this, t] { sBitBtnEnterCurr1Click(t); });
        // One handler per step size serves all three outputs, told apart by t.
        const std::pair<AdjustUpDown *, void (CurrentOutputsSheet::*)(int, bool)> bindings[] = {
            {steps[0][t], &CurrentOutputsSheet::sUpDownSFast2Click},
            {steps[1][t], &CurrentOutputsSheet::sUpDownFast2Click},
            {steps[2][t], &CurrentOutputsSheet::sUpDownCurr1Click},
        };
        for (const auto &[control, handler] : bindings)
            connect(control, &AdjustUpDown::clicked, this, [this, &messages, handler, t](bool up) {
                tavro::RunGuarded(messages, [this, handler, t, up] { (this->*handler)(t, up); });
            });
    }

    // The controls start disabled; in this file only StartCurrCycle enables them.
    EnableCurrControls(false);
    connectLink();
}

// The cycle's part of every exchange: the runner's lamp, and how the cycle ends.
void CurrentOutputsSheet::connectLink()
{
    tavro::Link &link = services_.link;
    // After each answer, the cycle asks stepAfter for its next inquiry.
    cycle_.next = [this](const tavro::TInquiry &done) { return stepAfter(done); };
    // After an exception answer the same inquiry is repeated, except the start read, which ends
    // the cycle.
    cycle_.afterException = [](const tavro::TInquiry &done) -> std::optional<tavro::CycleStep> {
        if (done.Tag == tavro::RequestTag::CurrStart)
            return std::nullopt; // the cycle had not begun
        return tavro::CycleStep{done};
    };
    cycle_.afterFailure = EndIfFirstStepFails(link, tavro::RequestTag::CurrStart);
    cycle_.countsFailures = true;
    connect(&link, &tavro::Link::cycleEnded, this, &CurrentOutputsSheet::cycleEnded);
    // An accepted answer shows and lights the lamp and an answered exchange hides it again; each
    // runner send shows it blue for a write and green otherwise.
    connect(&link, &tavro::Link::answerAccepted, this, [this] {
        ApdStatusLight2->setInSight(true);
        ApdStatusLight2->setLit(true);
    });
    connect(&link, &tavro::Link::exchangeEnded, this, [this](tavro::ExchangeOutcome outcome) {
        if (outcome == tavro::ExchangeOutcome::Answered)
            ApdStatusLight2->setInSight(false);
    });
    connect(&link, &tavro::Link::runnerSent, this, [this](bool write) {
        ApdStatusLight2->setInSight(true);
        ApdStatusLight2->setLit(true);
        ApdStatusLight2->setColor(write ? Qt::blue : Qt::green);
    });
    // Ten failures end both cycles; this one always takes the outputs out of adjustment.
    connect(&link, &tavro::Link::runnerGaveUp, this, [this] {
        setExitEnabled(true);
        StopSetCurr();
    });
    // The lamp starts hidden until the first exchange.
    ApdStatusLight2->setInSight(false);
}

std::array<DecimalSpinEdit *, CurrentOutputsSheet::kOutputs> CurrentOutputsSheet::measuredEdits() const
{
    // The order 1, 2, 3 matches the output index t the handlers use.
    return {sDecimalSpinEditCurr1, sDecimalSpinEditCurr2, sDecimalSpinEditCurr3};
}

std::array<QPushButton *, CurrentOutputsSheet::kOutputs> CurrentOutputsSheet::enterButtons() const
{
    return {sBitBtnEnterCurr1, sBitBtnEnterCurr2, sBitBtnEnterCurr3};
}

std::array<AdjustUpDown *, CurrentOutputsSheet::kOutputs> CurrentOutputsSheet::stepUpDowns(int size) const
{
    // Any size other than 100 or 10 gives the x 1 arrows.
    switch (size) {
    case 100:
        return {sUpDownSFast1, sUpDownSFast2, sUpDownSFast3};
    case 10:
        return {sUpDownFast1, sUpDownFast2, sUpDownFast3};
    default:
        return {sUpDownCurr1, sUpDownCurr2, sUpDownCurr3};
    }
}

void CurrentOutputsSheet::setExitEnabled(bool enabled)
{
    // lockExit takes the inverse flag, so enabled true unlocks exit for this sheet.
    services_.shell.lockExit(this, !enabled);
}

// ---- variant ------------------------------------------------------------------------------------

void CurrentOutputsSheet::sBitBtnSaveSelHwCurrClick()
{
    // Returns early when ControlInfoCombo rejects the combo; otherwise the variant index, 0 or 1,
    // is the word written.
    if (!ControlInfoCombo(sComboBoxSelHwCurr, services_.messages))
        return;
    const std::uint16_t slave = services_.settingsLogicalNumber();
    services_.link.send(tavro::WordWrite(slave, tavro::reg::kOutputVariant,
                                         std::uint16_t(sComboBoxSelHwCurr->currentIndex()),
                                         tavro::RequestTag::WordWrite));
}

// ---- the cycle ----------------------------------------------------------------------------------

void CurrentOutputsSheet::sBitBtnSetCurrClick()
{
    // While the cycle is active the same button stops it: exit comes back and StopSetCurr sends
    // the mode-zero write.
    if (CurrActive) {
        setExitEnabled(true);
        StopSetCurr();
        return;
    }
    // The number first: a field that is not a number leaves everything as it was.
    const std::uint16_t slave = services_.settingsLogicalNumber();
    InqCurrStart.Addr = slave;
    // Exit is locked before the start goes out and unlocked again when StartCycle reports that
    // nothing was sent.
    setExitEnabled(false);
    if (!StartCycle(services_.link, cycle_, InqCurrStart)) {
        setExitEnabled(true); // nothing went out, so no cycle is starting
        return;
    }
    // Every step of the cycle goes to the logical number it started with, the writes asked for
    // during it and the stop included: the field may be changed or emptied meanwhile.
    cycleSlave_ = slave;
    for (tavro::TInquiry *step : {&InqCurrMode, &InqReg532, &InqCurrLimit, &InqCurrAdjust, &InqCurrEnter})
        step->Addr = slave;
}

void CurrentOutputsSheet::StartCurrCycle(const tavro::Response &answer)
{
    // The button turns into "Стоп", and CurrActive marks the cycle as begun, which cycleEnded and
    // the next start click both check.
    sBitBtnSetCurr->setText(kStop);
    CurrActive = true;
    // The variant word, when the answer carries it; a variant the list does not know leaves it empty.
    const bool hasVariant = answer.size >= 7 && answer.byte(2) >= 2;
    if (hasVariant) {
        const std::uint16_t variant = tavro::RegToWord(answer.data(), 0);
        // Variant 0 or 1 selects that item, while 2 or more leaves the combo empty. ShowCurrLimits
        // still receives the variant and uses the 4–20 texts for any non-zero one.
        sComboBoxSelHwCurr->setCurrentIndex(variant < sComboBoxSelHwCurr->count() ? int(variant) : -1);
        ShowCurrLimits(variant);
    }
    EnableCurrControls(true);
    // The mode the cycle writes first: the limit being adjusted.
    InqCurrMode.Value = std::uint16_t(sRadioGroupHwCurr->itemIndex() + 1);
    emit schemePagesWanted();
}

void CurrentOutputsSheet::RefreshCurrLimits(const tavro::Response &)
{
    // Uses the combo's current variant; with none selected, -1 counts as non-zero and picks the
    // 4–20 row.
    ShowCurrLimits(sComboBoxSelHwCurr->currentIndex());
}

// What the cycle sends after each answer; a write asked for meanwhile goes first, in its place.
std::optional<tavro::CycleStep> CurrentOutputsSheet::stepAfter(const tavro::TInquiry &done) const
{
    switch (done.Tag) {
    case tavro::RequestTag::CurrStart:
        return tavro::CycleStep{InqCurrMode};
    case tavro::RequestTag::CurrAdjust:
        // A mode, adjustment or store write: the pause, then a read given longer to answer; the
        // reads after it wait as usual.
        return tavro::CycleStep{tavro::WithTimeout(InqReg532, tavro::kLongAnswerTimeoutMs), kAfterWritePauseMs};
    default: // register 532, a limit or a measured value written
        return tavro::CycleStep{InqReg532};
    }
}

void CurrentOutputsSheet::cycleEnded(const tavro::Cycle *cycle, tavro::CycleEnd how)
{
    // The start read met a time-out or an exception: the cycle ended before it began, and "Выход"
    // comes back.
    if (cycle != &cycle_ || how != tavro::CycleEnd::Finished || CurrActive)
        return;
    // Reached only when this sheet's cycle finishes before StartCurrCycle has set CurrActive.
    ApdStatusLight2->setInSight(false);
    setExitEnabled(true);
}

// A write goes in place of the cycle's next step; it has no place in another sheet's cycle.
void CurrentOutputsSheet::queueWrite(const tavro::TInquiry &write)
{
    tavro::Runner &runner = services_.link.runner();
    // A write clicked while this cycle is not running is dropped without a message.
    if (runner.runs(cycle_))
        runner.queueWrite(write);
}

void CurrentOutputsSheet::StopSetCurr()
{
    tavro::Link &link = services_.link;
    // Taken before CurrActive is cleared, because it decides which number the final write goes to.
    const bool underWay = CurrActive;
    sBitBtnSetCurr->setText(kStart);
    if (ApdStatusLight2)
        ApdStatusLight2->setInSight(false);
    // The runner is stopped only when it runs this sheet's cycle; another sheet's cycle keeps
    // going.
    if (link.runner().runs(cycle_))
        link.runner().stop();
    CurrActive = false;
    services_.shell.closeValueEntry();
    EnableCurrControls(false);
    // The outputs leave their adjustment mode, whatever the runner was doing: after the answer
    // the runner still awaits, if it awaits one. A cycle under way is stopped at its own
    // instrument, whatever the field holds by now.
    const std::uint16_t slave = underWay ? cycleSlave_ : services_.settingsLogicalNumber();
    link.sendWhenIdle(tavro::WordWrite(slave, tavro::reg::kOutputMode, 0, tavro::RequestTag::CurrAdjust));
}

// ---- limits and controls ------------------------------------------------------------------------

void CurrentOutputsSheet::sRadioGroupHwCurrClick()
{
    // The limit word uses the same 1..3 numbering as InqCurrMode. The controls follow the new
    // limit at once, even when the write is dropped outside a cycle.
    InqCurrLimit.Value = std::uint16_t(sRadioGroupHwCurr->itemIndex() + 1);
    queueWrite(InqCurrLimit);
    followLimit();
}

void CurrentOutputsSheet::followLimit()
{
    const int limit = sRadioGroupHwCurr->itemIndex();
    // At the middle limit, all three arrow sizes are enabled and value entry is not. At the upper
    // limit, only the x 1 arrows and the value field with "Ввод" are. At the lower limit, or with
    // no choice, nothing per output is enabled.
    const bool middle = limit == Middle;
    const bool upper = limit == Upper;
    for (int t = 0; t < kOutputs; ++t) {
        stepUpDowns(100)[t]->setEnabled(middle);
        stepUpDowns(10)[t]->setEnabled(middle);
        stepUpDowns(1)[t]->setEnabled(middle || upper);
        measuredEdits()[t]->setEnabled(upper);
        enterButtons()[t]->setEnabled(upper);
    }
}

void CurrentOutputsSheet::EnableCurrControls(bool enabled)
{
    // The variant can be changed only outside adjustment; the limit group and the store button
    // work only inside it.
    sComboBoxSelHwCurr->setEnabled(!enabled);
    sBitBtnSaveSelHwCurr->setEnabled(!enabled);
    sRadioGroupHwCurr->setEnabled(enabled);
    BitBtnSeveHwCurrInfo->setEnabled(enabled);
    if (enabled) {
        followLimit();
        return;
    }
    for (int t = 0; t < kOutputs; ++t)
        for (QWidget *w : {static_cast<QWidget *>(measuredEdits()[t]), static_cast<QWidget *>(enterButtons()[t]),
                           static_cast<QWidget *>(stepUpDowns(1)[t]), static_cast<QWidget *>(stepUpDowns(10)[t]),
                           static_cast<QWidget *>(stepUpDowns(100)[t])})
            w->setEnabled(false);
}

void CurrentOutputsSheet::ShowCurrLimits(int variant)
{
    const int limit = sRadioGroupHwCurr->itemIndex();
    // Upper and middle take their own entries; anything else, lower or no choice, takes the lower
    // entry.
    const int column = limit == Upper || limit == Middle ? limit : Lower;
    // Variant 0 gives the ±5 texts and every other value, -1 included, the 4/12/20 texts: variant
    // 1 at the middle limit shows "12.0".
    const QString &text = kLimitTexts[variant == 0 ? 0 : 1][column];
    for (DecimalSpinEdit *edit : measuredEdits())
        edit->setText(text);
}

// ---- adjustment, measured values, store ---------------------------------------------------------

void CurrentOutputsSheet::queueAdjustment(AdjustUpDown *control, bool up, std::uint16_t code)
{
    // The direction picks the register and the code picks the output and step size. The arrow's
    // position snaps back to the centre after each press.
    InqCurrAdjust.Reg = up ? tavro::reg::kOutputAdjustUp : tavro::reg::kOutputAdjustDown;
    InqCurrAdjust.Value = code;
    control->setPosition(AdjustUpDown::kCentre);
    queueWrite(InqCurrAdjust);
}

void CurrentOutputsSheet::sUpDownCurr1Click(int output, bool up)
{
    if (output < 0 || output >= kOutputs)
        return;
    // At the middle limit the code is 0..2; otherwise kStepCodeUpper is added, so output 2 at the
    // upper limit sends 5.
    const int code = sRadioGroupHwCurr->itemIndex() == Middle ? output : output + kStepCodeUpper;
    queueAdjustment(stepUpDowns(1)[output], up, std::uint16_t(code));
}

void CurrentOutputsSheet::sUpDownFast2Click(int output, bool up)
{
    // Tens steps act only at the middle limit; output 1 sends code 11.
    if (output < 0 || output >= kOutputs || sRadioGroupHwCurr->itemIndex() != Middle)
        return;
    queueAdjustment(stepUpDowns(10)[output], up, std::uint16_t(output + kStepCodeTens));
}

void CurrentOutputsSheet::sUpDownSFast2Click(int output, bool up)
{
    if (output < 0 || output >= kOutputs || sRadioGroupHwCurr->itemIndex() != Middle)
        return;
    // Output 1 sends code 21 here, also only at the middle limit.
    queueAdjustment(stepUpDowns(100)[output], up, std::uint16_t(output + kStepCodeHundreds));
}

void CurrentOutputsSheet::sBitBtnEnterCurr1Click(int output)
{
    if (output < 0 || output >= kOutputs)
        return;
    const QString text = measuredEdits()[output]->text();
    // An empty field has no value to send: say so, and the instrument keeps what it has.
    if (text.trimmed().isEmpty()) {
        services_.messages.show(QStringLiteral("Информация не задана"));
        return;
    }
    const float value = float(tavro::StrToFloatAnyMark(text)); // the limit texts carry a point
    const int limit = sRadioGroupHwCurr->itemIndex();
    // Each limit takes 12 registers and each output 4 within it. The lower limit (index 2) and
    // third output (index 2) give kOutputValues + 24 + 8.
    InqCurrEnter.Reg = std::uint16_t(tavro::reg::kOutputValues + 12 * limit + 4 * output);
    // The value goes out as a float in FValue, and only while the cycle runs.
    InqCurrEnter.FValue = value;
    queueWrite(InqCurrEnter);
}

void CurrentOutputsSheet::BitBtnSeveHwCurrInfoClick()
{
    // The store command reuses InqCurrAdjust with the store register and value 0. stepAfter
    // therefore follows it like an adjustment: the pause, then the longer read.
    InqCurrAdjust.Reg = tavro::reg::kStore;
    InqCurrAdjust.Value = 0;
    queueWrite(InqCurrAdjust);
}
