/*
 * Builds the nine group frames from two tables. kQuantities gives each of the 31 quantities, in
 * block order, its member pointer, object name, caption and number style. kGroups places each
 * frame in a three-by-three grid and lists the quantity indices it shows. The constructor writes
 * every widget it creates through these member pointers, so the public Edit… and GroupBox… members
 * are set only once construction ends. ShowMeasured and ClearMeasured then walk the indices 0..30
 * and reach each field through field(k), writing only text that differs from what is shown.
 */
#include "measured_values_panel.h"

#include "encoding.h"
#include "value_field.h"

#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>

#include <array>

using tavro::ValueStyle;
using tavro::ValueToText;

namespace {

using Field = QLineEdit *MeasuredValuesPanel::*;
using Group = QGroupBox *MeasuredValuesPanel::*;

// field is a pointer to a member of MeasuredValuesPanel, so this one table both assigns each edit
// when it is built and finds it again later by index.
struct Quantity {
    Field field;
    const char *name;
    const char *caption; // the unit letter "B" is the Latin one, as the instrument's panels print it
    ValueStyle style;
};

// Short names for the table below; only the currents use four decimals.
constexpr auto V3 = ValueStyle::ThreeDecimals;
constexpr auto V4 = ValueStyle::FourDecimals;

// In the order of the measured-values block: row k is registers 2k and 2k+1.
const std::array<Quantity, MeasuredValuesPanel::kQuantityCount> kQuantities{{
    {&MeasuredValuesPanel::EditUa, "EditUa", "Ua, B = ", V3},
    {&MeasuredValuesPanel::EditUb, "EditUb", "Ub, B = ", V3},
    {&MeasuredValuesPanel::EditUc, "EditUc", "Uc, B = ", V3},
    {&MeasuredValuesPanel::EditIa, "EditIa", "Ia, A = ", V4},
    {&MeasuredValuesPanel::EditIb, "EditIb", "Ib, A = ", V4},
    {&MeasuredValuesPanel::EditIc, "EditIc", "Ic, A = ", V4},
    {&MeasuredValuesPanel::EditUab, "EditUab", "Uab, B = ", V3},
    {&MeasuredValuesPanel::EditUbc, "EditUbc", "Ubc, B = ", V3},
    {&MeasuredValuesPanel::EditUca, "EditUca", "Uca, B = ", V3},
    {&MeasuredValuesPanel::EditPa, "EditPa", "Pa, Bт = ", V3},
    {&MeasuredValuesPanel::EditPb, "EditPb", "Pb, Bт = ", V3},
    {&MeasuredValuesPanel::EditPc, "EditPc", "Pc, Bт = ", V3},
    {&MeasuredValuesPanel::EditQa, "EditQa", "Qa, вар = ", V3},
    {&MeasuredValuesPanel::EditQb, "EditQb", "Qb, вар = ", V3},
    {&MeasuredValuesPanel::EditQc, "EditQc", "Qc, вар = ", V3},
    {&MeasuredValuesPanel::EditSa, "EditSa", "Sa, BА = ", V3},
    {&MeasuredValuesPanel::EditSb, "EditSb", "Sb, BА = ", V3},
    {&MeasuredValuesPanel::EditSc, "EditSc", "Sc, BА = ", V3},
    {&MeasuredValuesPanel::EditCosFa, "EditCosFa", "Kpa =", V3},
    {&MeasuredValuesPanel::EditCosFb, "EditCosFb", "Kpb =", V3},
    {&MeasuredValuesPanel::EditCosFc, "EditCosFc", "Kpc =", V3},
    {&MeasuredValuesPanel::EditP, "EditP", "P,  Bт =", V3},
    {&MeasuredValuesPanel::EditQ, "EditQ", "Q, вар = ", V3},
    {&MeasuredValuesPanel::EditS, "EditS", "S,  BА =", V3},
    {&MeasuredValuesPanel::EditCosF, "EditCosF", "Kp   =", V3},
    {&MeasuredValuesPanel::EditFrec, "EditFrec", "F, Гц =", V3},
    {&MeasuredValuesPanel::EditU, "EditU", "Uфср, B = ", V3},
    {&MeasuredValuesPanel::EditI, "EditI", "Iср, A = ", V4},
    {&MeasuredValuesPanel::EditUL, "EditUL", "Uлср, B = ", V3},
    {&MeasuredValuesPanel::EditUo, "EditUo", "Uo, B = ", V3},
    {&MeasuredValuesPanel::EditIo, "EditIo", "Io, A = ", V4},
}};

// These are the indices of EditUo and EditIo in kQuantities; the zero-sequence frame lists them,
// and ClearMeasured leaves them out.
constexpr int kZeroSequenceU = 29;
constexpr int kZeroSequenceI = 30;

// row and column place the frame in the panel's grid. The phase fields come first, then the
// summary field, with a divider above it.
struct GroupLayout {
    Group group;
    const char *name;
    const char *title;
    int row, column;
    int phases[3]; // one under another; -1 past the group's last
    int summary;   // below a divider; -1 when the group has none
};

// Every index 0..30 appears here exactly once, so every Edit member gets assigned; an index left
// out would leave its member unset while field(k) still returns it.
const GroupLayout kGroups[] = {
    {&MeasuredValuesPanel::GroupBoxVoltage, "GroupBoxVoltage", "Напряжение", 0, 0, {0, 1, 2}, 26},
    {&MeasuredValuesPanel::GroupBoxLineVoltage, "GroupBoxLineVoltage", "Напряжение линейное", 0, 1, {6, 7, 8}, 28},
    {&MeasuredValuesPanel::GroupBoxCurrent, "GroupBoxCurrent", "Ток", 0, 2, {3, 4, 5}, 27},
    {&MeasuredValuesPanel::GroupBoxActivePower, "GroupBoxActivePower", "Мощность активная", 1, 0, {9, 10, 11}, 21},
    {&MeasuredValuesPanel::GroupBoxReactivePower,
     "GroupBoxReactivePower",
     "Мощность реактивная",
     1,
     1,
     {12, 13, 14},
     22},
    {&MeasuredValuesPanel::GroupBoxApparentPower, "GroupBoxApparentPower", "Мощность полная", 1, 2, {15, 16, 17}, 23},
    {&MeasuredValuesPanel::GroupBoxPowerFactor, "GroupBoxPowerFactor", "Коэффициент мощности", 2, 0, {18, 19, 20}, 24},
    {&MeasuredValuesPanel::GroupBoxFrequency, "GroupBoxFrequency", "Частота", 2, 1, {25, -1, -1}, -1},
    {&MeasuredValuesPanel::GroupBoxZeroSequence,
     "GroupBoxZeroSequence",
     "Значения нулевой",
     2,
     2,
     {kZeroSequenceU, kZeroSequenceI, -1},
     -1},
};

// The sunken horizontal line that separates a group's phase fields from its summary field.
QFrame *divider(QWidget *parent)
{
    auto *line = new QFrame(parent);
    line->setFrameShape(QFrame::HLine);
    line->setFrameShadow(QFrame::Sunken);
    return line;
}

} // namespace

MeasuredValuesPanel::MeasuredValuesPanel(QWidget *parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("MeasuredValuesPanel"));

    auto *grid = new QGridLayout(this);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(8);
    grid->setVerticalSpacing(10);

    for (const GroupLayout &g : kGroups) {
        auto *box = new QGroupBox(QString::fromUtf8(g.title), this);
        box->setObjectName(QString::fromLatin1(g.name));
        // The member is set through the pointer to member, so the public GroupBox fields are
        // filled in from the table.
        this->*g.group = box;

        auto *outer = new QVBoxLayout(box);
        outer->setContentsMargins(8, 6, 8, 8);
        outer->setSpacing(4);
        // Only the zero-sequence frame gets this extra label, and it is added before the field
        // grid so that it sits at the top.
        if (g.group == &MeasuredValuesPanel::GroupBoxZeroSequence) {
            // The caption is two lines long; its second line sits under the frame's title.
            LabelZeroSequence = new QLabel(QStringLiteral("последовательности"), box);
            LabelZeroSequence->setObjectName(QStringLiteral("LabelZeroSequence"));
            LabelZeroSequence->setForegroundRole(QPalette::Link);
            outer->addWidget(LabelZeroSequence);
        }

        auto *fields = new QGridLayout;
        outer->addLayout(fields);
        fields->setHorizontalSpacing(4);
        fields->setVerticalSpacing(4);
        // Only the caption column stretches, so spare width goes to the captions and the
        // fixed-width fields keep to the right edge.
        fields->setColumnStretch(0, 1);
        int row = 0;
        // row is captured by reference, so each call appends one caption and field pair below the
        // previous one.
        auto addField = [&](int k) {
            const Quantity &q = kQuantities[k];
            auto *caption = new QLabel(QString::fromUtf8(q.caption), box);
            auto *edit = new ValueField(box);
            edit->setObjectName(QString::fromLatin1(q.name));
            edit->setReadOnly(true);
            edit->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            // One width for all, so the fields of the three columns line up.
            edit->setFixedWidth(100);
            this->*q.field = edit;
            caption->setBuddy(edit);
            fields->addWidget(caption, row, 0);
            // field(k) reads back the member written just above through q.field, so the assignment
            // must come first.
            fields->addWidget(field(k), row, 1);
            ++row;
        };
        // A -1 entry is skipped, so the frequency frame gets one field and the zero-sequence frame
        // gets two.
        for (int k : g.phases) {
            if (k >= 0)
                addField(k);
        }
        if (g.summary >= 0) {
            // The divider takes its own row spanning both columns. For example, in "Напряжение"
            // the fields Ua, Ub and Uc fill rows 0 to 2, the divider fills row 3, and index 26
            // goes in row 4.
            fields->addWidget(divider(box), row++, 0, 1, 2);
            addField(g.summary);
        }
        // Spare height goes below the fields, so frames of different heights in one grid row all
        // start their fields at the top.
        outer->addStretch();
        grid->addWidget(box, g.row, g.column);
    }
    for (int column = 0; column < 3; ++column)
        grid->setColumnStretch(column, 1);
    // The grid uses rows 0 to 2 for the frames; the empty row 3 takes the spare height, which
    // keeps the frames packed at the top.
    grid->setRowStretch(3, 1);
}

QLineEdit *MeasuredValuesPanel::field(int k) const
{
    // An index outside 0..30 gives nullptr and never reads past kQuantities.
    if (k < 0 || k >= kQuantityCount)
        return nullptr;
    return this->*kQuantities[k].field;
}

ValueStyle MeasuredValuesPanel::styleOf(int k)
{
    // An index out of range falls back to three decimals instead of failing.
    return k >= 0 && k < kQuantityCount ? kQuantities[k].style : ValueStyle::ThreeDecimals;
}

QString MeasuredValuesPanel::captionOf(int k)
{
    return k >= 0 && k < kQuantityCount ? QString::fromUtf8(kQuantities[k].caption) : QString();
}

// A field given the text it already shows is left alone: setting it would repaint it (and the
// frame behind it) for nothing, on every poll of a steady value.
void MeasuredValuesPanel::setIfChanged(QLineEdit *field, const QString &text)
{
    if (field->text() != text)
        field->setText(text);
}

// Each value k is read by RegToFloat, and ValueToText turns it into text using the quantity's
// style together with the no-data flag.
void MeasuredValuesPanel::ShowMeasured(const tavro::RegisterData &data)
{
    for (int k = 0; k < kQuantityCount; ++k) {
        bool noData = false;
        const float value = tavro::RegToFloat(data, k, noData);
        setIfChanged(field(k), ValueToText(kQuantities[k].style, value, noData));
    }
}

// Index 29 and index 30 are skipped, so the zero-sequence fields keep whatever text they last
// showed.
void MeasuredValuesPanel::ClearMeasured()
{
    for (int k = 0; k < kQuantityCount; ++k) {
        if (k != kZeroSequenceU && k != kZeroSequenceI)
            setIfChanged(field(k), QString());
    }
}
