/*
 * Maps quantity codes to setpoint groups and groups to their defaults and bounds, then writes
 * those into a channel's two fields. A channel's code comes from SelectedCode, its group from
 * kGroupOfCode and its numbers from LimitsOf. ApplySetpointLimits puts them in the fields, and
 * ControlUst chains these steps for one channel. SetpointGuard, a child object of its field, keeps
 * the text a setpoint number while it is being edited and clamps it when the user leaves. It
 * shares the saved text with its caller through a reference.
 */
#include "setpoints.h"

#include "focus_guard.h"
#include "guard.h"
#include "numbers.h"

#include <QComboBox>
#include <QLineEdit>

#include <array>

using tavro::IsSetpointNumber;
using tavro::SetpointNumber;
using tavro::WholeNumberText;

namespace {

// Indexed by code, so it must keep kQuantityCount entries in the order of DisplayQuantityTexts.
// Missing trailing initializers would silently become PhaseVoltage, the first enumerator.
constexpr std::array<SetpointGroup, kQuantityCount> kGroupOfCode = {
    SetpointGroup::PhaseVoltage,     // 0 Ua
    SetpointGroup::PhaseVoltage,     // 1 Ub
    SetpointGroup::PhaseVoltage,     // 2 Uc
    SetpointGroup::Current,          // 3 Ia
    SetpointGroup::Current,          // 4 Ib
    SetpointGroup::Current,          // 5 Ic
    SetpointGroup::LineVoltage,      // 6 Uab
    SetpointGroup::LineVoltage,      // 7 Ubc
    SetpointGroup::LineVoltage,      // 8 Uca
    SetpointGroup::PhasePower,       // 9 Pa
    SetpointGroup::PhasePower,       // 10 Pb
    SetpointGroup::PhasePower,       // 11 Pc
    SetpointGroup::PhasePower,       // 12 Qa
    SetpointGroup::PhasePower,       // 13 Qb
    SetpointGroup::PhasePower,       // 14 Qc
    SetpointGroup::ApparentPower,    // 15 Sa
    SetpointGroup::ApparentPower,    // 16 Sb
    SetpointGroup::ApparentPower,    // 17 Sc
    SetpointGroup::PhasePowerFactor, // 18 Kpa
    SetpointGroup::PhasePowerFactor, // 19 Kpb
    SetpointGroup::PhasePowerFactor, // 20 Kpc
    SetpointGroup::TotalPower,       // 21 P
    SetpointGroup::TotalPower,       // 22 Q
    SetpointGroup::ApparentPower,    // 23 S
    SetpointGroup::TotalPowerFactor, // 24 Kp
    SetpointGroup::Frequency,        // 25 F
    SetpointGroup::PhaseVoltage,     // 26 Uф ср
    SetpointGroup::Current,          // 27 I ср
    SetpointGroup::LineVoltage,      // 28 Uл ср
    SetpointGroup::PhaseVoltage,     // 29 Uo
    SetpointGroup::Current,          // 30 Io
};

QString SideName(bool upperSide)
{
    return upperSide ? QStringLiteral("превышения") : QStringLiteral("принижения");
}

double ReadSetpoint(const QLineEdit *field, bool upperSide)
{
    // Whitespace-only text counts as empty and gets its own message; the side name tells the user
    // which of the pair failed.
    const QString text = field->text();
    if (text.trimmed().isEmpty())
        throw tavro::ConversionError(
            QStringLiteral("Не задана уставка %1: поле пусто, а нужно число").arg(SideName(upperSide)));
    const std::optional<double> value = SetpointNumber(text);
    if (!value)
        throw tavro::ConversionError(QStringLiteral("Уставка %1 '%2' — не число").arg(SideName(upperSide), text));
    return *value;
}

// The three guards of one field; focus entry and exit as the user moves between controls.
class SetpointGuard : public QObject {
public:
    // Parenting to the field deletes the guard with it; saved_ and messages_ are references, so
    // their owners must outlive the field.
    SetpointGuard(QLineEdit *field, bool upperSide, QString &saved, tavro::MessageSink &messages,
                  std::function<void()> afterExit)
        : QObject(field), field_(field), upperSide_(upperSide), saved_(saved), messages_(messages),
          afterExit_(std::move(afterExit))
    {
        OnFocusChange(
            field, messages_, [this] { saved_ = field_->text(); }, [this] { left(); });
        // Wrapped by Guarded, so an exception from changed is shown through messages instead of
        // leaving the slot.
        connect(field, &QLineEdit::textChanged, this, tavro::Guarded(messages_, [this] { changed(); }));
    }

private:
    void changed()
    {
        // Empty text is let through so the user can clear a field while typing. Restoring saved_
        // fires textChanged again, and the second pass stops because the text now equals saved_.
        const QString text = field_->text();
        // Comparing with the saved text keeps a saved non-number from bouncing forever.
        if (!text.isEmpty() && !IsSetpointNumber(text) && text != saved_)
            field_->setText(saved_);
    }

    void left()
    {
        // For example an upper "200" becomes "150" and "abc" becomes "0". setText runs only on a
        // difference, which avoids a needless textChanged.
        const QString text = SetpointExitText(field_->text(), upperSide_);
        if (text != field_->text())
            field_->setText(text);
        // afterExit runs after the clamp, so it sees the text the field finally holds.
        if (afterExit_)
            afterExit_();
    }

    QLineEdit *field_;
    bool upperSide_;
    QString &saved_;
    tavro::MessageSink &messages_;
    std::function<void()> afterExit_;
};

} // namespace

QStringList DisplayQuantityTexts()
{
    // "K" and "p" of the power factors are Latin letters on this list.
    return {
        QStringLiteral("Напряжение  Ua"),
        QStringLiteral("Напряжение  Ub"),
        QStringLiteral("Напряжение  Uc"),
        QStringLiteral("Ток  Ia"),
        QStringLiteral("Ток  Ib"),
        QStringLiteral("Ток  Ic"),
        QStringLiteral("Напряжение линейное  Uab"),
        QStringLiteral("Напряжение линейное  Ubc"),
        QStringLiteral("Напряжение линейное  Uca"),
        QStringLiteral("Мощность активная  Pa"),
        QStringLiteral("Мощность активная  Pb"),
        QStringLiteral("Мощность активная  Pc"),
        QStringLiteral("Мощность реактивная  Qa"),
        QStringLiteral("Мощность реактивная  Qb"),
        QStringLiteral("Мощность реактивная  Qc"),
        QStringLiteral("Мощность полная  Sa"),
        QStringLiteral("Мощность полная  Sb"),
        QStringLiteral("Мощность полная  Sc"),
        QStringLiteral("Коэффициент мощности  Kpa"),
        QStringLiteral("Коэффициент мощности  Kpb"),
        QStringLiteral("Коэффициент мощности  Kpc"),
        QStringLiteral("Мощность активная суммарная  P"),
        QStringLiteral("Мощность реактивная суммарная  Q"),
        QStringLiteral("Мощность полная суммарная  S"),
        QStringLiteral("Коэффициент мощности сумм.  Kp"),
        QStringLiteral("Частота  F"),
        QStringLiteral("Напряжение среднее  Uф ср"),
        QStringLiteral("Ток средний  I ср"),
        QStringLiteral("Напряжение линейное среднее Uл ср"),
        QStringLiteral("Напряжение нулевой последовательности Uo"),
        QStringLiteral("Ток нулевой последовательности Io"),
    };
}

QStringList IndicatorQuantityTexts()
{
    // Only items 18, 19, 20 and 24 differ from the display list; every other index keeps the
    // display text.
    QStringList texts = DisplayQuantityTexts();
    // Cyrillic "Кр" (and the "а" of Kpa), Latin "b" and "c"; one blank before the total's "Кр".
    texts[18] = QStringLiteral("Коэффициент мощности  \u041A\u0440\u0430");
    texts[19] = QStringLiteral("Коэффициент мощности  \u041A\u0440b");
    texts[20] = QStringLiteral("Коэффициент мощности  \u041A\u0440c");
    texts[24] = QStringLiteral("Коэффициент мощности сумм. \u041A\u0440");
    return texts;
}

std::optional<SetpointGroup> SetpointGroupOf(int code)
{
    // The -1 that SelectedCode returns for no selection falls here and yields no group.
    if (code < 0 || code >= kQuantityCount)
        return std::nullopt;
    return kGroupOfCode[std::size_t(code)];
}

SetpointLimits LimitsOf(SetpointGroup group)
{
    // For example PhasePower gives defaults 120 and -120 and bounds 130 and -130: a reset writes
    // "120" and "-120", and without reset an upper of 140 becomes 130.
    switch (group) {
    case SetpointGroup::PhaseVoltage:
        return {130, 0, 150, 0};
    case SetpointGroup::Current:
        return {120, 0, 130, 0};
    case SetpointGroup::LineVoltage:
        return {130, 0, 150, 0};
    case SetpointGroup::PhasePower:
        return {120, -120, 130, -130};
    case SetpointGroup::ApparentPower:
        return {120, 0, 130, 0};
    case SetpointGroup::PhasePowerFactor:
        return {100, -100, 100, -100};
    case SetpointGroup::TotalPower:
        return {120, -120, 130, -130};
    case SetpointGroup::TotalPowerFactor:
        return {100, -100, 100, -100};
    case SetpointGroup::Frequency:
        return {100, 0, 100, 0};
    }
    // Reached only by a value that is none of the listed enumerators.
    return {0, 0, 0, 0};
}

QString SetpointExitText(const QString &text, bool upperSide)
{
    const std::optional<double> value = SetpointNumber(text);
    if (!value)
        return QStringLiteral("0");
    // Only the field's own side is bounded: an upper "-175" stays as typed, while a lower "-175"
    // becomes "-150".
    if (upperSide && *value > kSetpointFieldBound)
        return WholeNumberText(kSetpointFieldBound);
    if (!upperSide && *value < -kSetpointFieldBound)
        return WholeNumberText(-kSetpointFieldBound);
    return text;
}

int SelectedCode(const QComboBox *list)
{
    // On a pick-only list currentIndex is already the code, or -1 with no selection. On an
    // editable list the typed text must match an item exactly and case-sensitively, or findText
    // gives -1.
    if (!list)
        return -1;
    if (!list->isEditable())
        return list->currentIndex();
    return list->findText(list->currentText(), Qt::MatchExactly | Qt::MatchCaseSensitive);
}

void ApplySetpointLimits(const UstChannel &channel, const SetpointLimits &limits, bool reset)
{
    // Reset writes the defaults without reading the fields, so a non-number in them raises nothing
    // here.
    if (reset) {
        channel.upper->setText(WholeNumberText(limits.defaultUpper));
        channel.lower->setText(WholeNumberText(limits.defaultLower));
        return;
    }
    // The upper field is read first, so a non-number there throws before the lower field is looked
    // at. Only the upper ceiling and the lower floor are enforced; an upper of 125 under a bound
    // of 130 keeps its text.
    if (ReadSetpoint(channel.upper, true) > limits.largestUpper)
        channel.upper->setText(WholeNumberText(limits.largestUpper));
    if (ReadSetpoint(channel.lower, false) < limits.smallestLower)
        channel.lower->setText(WholeNumberText(limits.smallestLower));
}

void ControlUst(const UstChannel &channel, bool reset)
{
    // The fields are enabled before the group lookup, so a channel whose list shows nothing still
    // ends up enabled, with its text untouched.
    channel.upper->setEnabled(true);
    channel.lower->setEnabled(true);
    const std::optional<SetpointGroup> group = SetpointGroupOf(SelectedCode(channel.param));
    if (!group)
        return;
    ApplySetpointLimits(channel, LimitsOf(*group), reset);
}

void AttachSetpointGuards(QLineEdit *field, bool upperSide, QString &savedEditText, tavro::MessageSink &messages,
                          std::function<void()> afterExit)
{
    // The guard is not kept here; its parent, the field, owns it.
    new SetpointGuard(field, upperSide, savedEditText, messages, std::move(afterExit));
}
