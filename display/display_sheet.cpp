/*
 * Holds the built-in display settings: brightness, the quantity shown on each of three lines, and
 * an upper and a lower setpoint per line. Reads are not started here. "Читать" only emits a
 * request that the main-parameter sheet serves: that sheet clears these fields through
 * ClearForRead, passes brightness back, and then ShowIndParam and ShowITEUst fill the lines and
 * setpoints and emit chainEnded. Brightness is written as one word to services_.logicalNumber().
 * Lines and setpoints are list writes to the settings strip's number, and each disables its button
 * until the link reports an accepted answer or a time-out. The three line channels are also copied
 * into the shared setpoint table.
 */
#include "display_sheet.h"

#include "guard.h"
#include "numbers.h"
#include "registers.h"

#include <QComboBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <limits>

namespace {

// The three lines are also fixed in the std::array sizes used below, which assume this count.
constexpr int kLineCount = 3;

// Words the answer really carries: the byte count, never more than the frame holds before its CRC.
int WordsIn(const tavro::Response &answer)
{
    // Five frame bytes are not data: three up to and including the count at byte 2, and two of
    // CRC. Example: size 11 with count 6 gives min(6, 6) / 2 = 3 words; a short frame of size 9
    // with count 6 gives min(6, 4) / 2 = 2.
    if (answer.size < 5)
        return 0;
    return int(std::min<std::size_t>(answer.byte(2), answer.size - 5) / 2);
}

QPushButton *NewButton(const QString &caption, const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QGroupBox *NewGroup(const QString &caption, const char *objectName, QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(objectName));
    return group;
}

QComboBox *NewQuantityList(const char *objectName, QWidget *parent)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(objectName));
    // Pick-only: a letter typed on the list moves to an item that starts with it, so a line always
    // shows one of the 31 quantities (or none after a read left it empty).
    list->setEditable(false);
    // A list's index is taken as the quantity code: ShowIndParam selects index = code.
    list->addItems(DisplayQuantityTexts());
    list->setCurrentIndex(0);
    list->setMinimumWidth(300);
    return list;
}

QLineEdit *NewSetpointField(const char *objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setFixedWidth(70);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// Lays out a setpoint group side ("превышения" or "принижения"): the three lines' fields, made in
// the group, each with "%".
void LayOutSetpointColumn(QGroupBox *group, std::array<QLineEdit *, 3> fields)
{
    // Fields go in column 0 and "%" in column 1; the stretching empty column 2 keeps them packed
    // to the left.
    auto *grid = new QGridLayout(group);
    for (int line = 0; line < kLineCount; ++line) {
        grid->addWidget(fields[std::size_t(line)], line, 0);
        grid->addWidget(new QLabel(QStringLiteral("%"), group), line, 1);
    }
    grid->setColumnStretch(2, 1);
}

// A setpoint as the instrument stores it: a whole number in a signed word.
std::uint16_t SetpointWord(const QLineEdit *field, const QString &what)
{
    const QString text = field->text();
    const std::optional<int> parsed = tavro::ParseInt(text);
    if (!parsed)
        throw tavro::ConversionError(
            QStringLiteral("%1: '%2' — не целое число. Уставки записываются целыми процентами.").arg(what, text));
    // Rejects values outside the signed 16-bit range. Example: 40000 throws, while -32768 passes.
    const int value = *parsed;
    if (value < std::numeric_limits<std::int16_t>::min() || value > std::numeric_limits<std::int16_t>::max())
        throw tavro::ConversionError(QStringLiteral("%1: %2 — вне пределов от -32768 до 32767.").arg(what).arg(value));
    // Two's-complement in the word: -5 becomes 0xFFFB and 12 becomes 0x000C; ShowITEUst turns
    // 0xFFFB back into "-5".
    return std::uint16_t(std::int16_t(value));
}

} // namespace

DisplaySheet::DisplaySheet(PageServices &services, QWidget *parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("DisplaySheet"));

    // Top row is brightness. The middle row holds the line names (stretch 3) beside the setpoints
    // (stretch 2), then a stretch, then the bottom panel with the read button.
    auto *layout = new QVBoxLayout(this);

    // "Яркость".
    auto *topRow = new QHBoxLayout;
    layout->addLayout(topRow);
    auto *brightness = NewGroup(QStringLiteral("Яркость"), "GroupBoxBrightness", this);
    ComboBoxBrightness = new QComboBox(brightness);
    ComboBoxBrightness->setObjectName(QStringLiteral("ComboBoxBrightness"));
    ComboBoxBrightness->addItems({QStringLiteral("максимальная"), QStringLiteral("средняя"), QStringLiteral("низкая")});
    // No selection at start, the same state ClearForRead leaves.
    ComboBoxBrightness->setCurrentIndex(-1);
    ComboBoxBrightness->setMinimumWidth(160);
    BitBtnWriteBrightness = NewButton(QStringLiteral("Запись"), "BitBtnWriteBrightness", brightness);
    auto *brightnessRow = new QHBoxLayout(brightness);
    brightnessRow->addWidget(ComboBoxBrightness);
    brightnessRow->addWidget(BitBtnWriteBrightness);
    topRow->addWidget(brightness);
    topRow->addStretch(1);

    // "Отображаемые параметры" / "Наименование".
    auto *middleRow = new QHBoxLayout;
    layout->addLayout(middleRow);
    auto *shown = NewGroup(QStringLiteral("Отображаемые параметры"), "GroupBoxIndParam", this);
    auto *shownColumn = new QVBoxLayout(shown);
    auto *names = NewGroup(QStringLiteral("Наименование"), "GroupBoxIndParamNames", shown);
    ComboBoxIndParam0 = NewQuantityList("ComboBoxIndParam0", names);
    ComboBoxIndParam1 = NewQuantityList("ComboBoxIndParam1", names);
    ComboBoxIndParam2 = NewQuantityList("ComboBoxIndParam2", names);
    auto *namesGrid = new QGridLayout(names);
    const std::array<QComboBox *, 3> lists = {ComboBoxIndParam0, ComboBoxIndParam1, ComboBoxIndParam2};
    for (int line = 0; line < kLineCount; ++line) {
        namesGrid->addWidget(new QLabel(QStringLiteral("Строка %1").arg(line + 1), names), line, 0);
        namesGrid->addWidget(lists[std::size_t(line)], line, 1);
    }
    namesGrid->setColumnStretch(1, 1);
    shownColumn->addWidget(names);
    BitBtnSaveIndParam = NewButton(QStringLiteral("Запись"), "BitBtnSaveIndParam", shown);
    shownColumn->addWidget(BitBtnSaveIndParam, 0, Qt::AlignRight);
    middleRow->addWidget(shown, 3);

    // "Уставки".
    auto *setpoints = NewGroup(QStringLiteral("Уставки"), "GroupBoxUst", this);
    auto *setpointBox = new QVBoxLayout(setpoints);
    auto *upper = NewGroup(QStringLiteral("превышения"), "GroupBoxUstMax", setpoints);
    auto *lower = NewGroup(QStringLiteral("принижения"), "GroupBoxUstMin", setpoints);
    ITEUstMax00 = NewSetpointField("ITEUstMax00", upper);
    ITEUstMax01 = NewSetpointField("ITEUstMax01", upper);
    ITEUstMax02 = NewSetpointField("ITEUstMax02", upper);
    ITEUstMin00 = NewSetpointField("ITEUstMin00", lower);
    ITEUstMin01 = NewSetpointField("ITEUstMin01", lower);
    ITEUstMin02 = NewSetpointField("ITEUstMin02", lower);
    LayOutSetpointColumn(upper, {ITEUstMax00, ITEUstMax01, ITEUstMax02});
    LayOutSetpointColumn(lower, {ITEUstMin00, ITEUstMin01, ITEUstMin02});
    auto *setpointColumns = new QHBoxLayout;
    setpointBox->addLayout(setpointColumns);
    setpointColumns->addWidget(upper);
    setpointColumns->addWidget(lower);
    BitBtnSaveUst = NewButton(QStringLiteral("Запись"), "BitBtnSaveUst", setpoints);
    setpointBox->addWidget(BitBtnSaveUst, 0, Qt::AlignRight);
    middleRow->addWidget(setpoints, 2);
    layout->addStretch(1);

    auto *bottomPanel = new QFrame(this);
    bottomPanel->setObjectName(QStringLiteral("PanelMainParam"));
    bottomPanel->setFrameShape(QFrame::StyledPanel);
    IBitBtnMainParam = NewButton(QStringLiteral("     Читать"), "IBitBtnMainParam", bottomPanel);
    auto *bottomRow = new QHBoxLayout(bottomPanel);
    bottomRow->addWidget(IBitBtnMainParam);
    bottomRow->addStretch(1);
    layout->addWidget(bottomPanel);

    // The line and setpoint write buttons start disabled, while the brightness button does not;
    // EnableSaveButtons turns both on after any accepted answer or time-out.
    BitBtnSaveIndParam->setEnabled(false);
    BitBtnSaveUst->setEnabled(false);

    tavro::MessageSink &messages = services_.messages;
    // Each button's handler runs wrapped by tavro::Guarded with the message sink.
    auto onClick = [this, &messages](QPushButton *button, void (DisplaySheet::*handler)()) {
        connect(button, &QPushButton::clicked, this, tavro::Guarded(messages, [this, handler] { (this->*handler)(); }));
    };
    onClick(BitBtnWriteBrightness, &DisplaySheet::BitBtnWriteBrightnessClick);
    onClick(BitBtnSaveIndParam, &DisplaySheet::BitBtnSaveIndParamClick);
    onClick(BitBtnSaveUst, &DisplaySheet::BitBtnSaveUstClick);
    // Only emits the request; SettingsPage connects it to the main-parameter read.
    connect(IBitBtnMainParam, &QPushButton::clicked, this,
            tavro::Guarded(messages, [this] { emit mainParamsReadRequested(); }));

    // Only the user's picks count (with the mouse or by a typed letter); a selection set by the
    // program is not one.
    const std::array<void (DisplaySheet::*)(), 3> lineHandlers = {&DisplaySheet::ComboBoxIndParam0Change,
                                                                  &DisplaySheet::ComboBoxIndParam1Change,
                                                                  &DisplaySheet::ComboBoxIndParam2Change};
    for (int line = 0; line < kLineCount; ++line) {
        QComboBox *list = lists[std::size_t(line)];
        // Each connection captures its own line's handler, so list i calls
        // ComboBoxIndParam<i>Change.
        const auto handler = tavro::Guarded(messages, [this, h = lineHandlers[std::size_t(line)]] { (this->*h)(); });
        connect(list, &QComboBox::activated, this, handler);
    }

    // The setpoint guards share services_.savedEditText when the services supply one; otherwise
    // they use this sheet's own string.
    QString &saved = services_.savedEditText ? *services_.savedEditText : ownSavedText_;
    // Rechecks all three lines' setpoint rule without resetting any field.
    const auto checkAllLines = [this] {
        for (int line = 0; line < kLineCount; ++line)
            ControlITEUst(line, false);
    };
    // Each of the six fields gets guards; the flag is true for an upper setpoint and false for a
    // lower one.
    for (const UstChannel &line : lines()) {
        AttachSetpointGuards(line.upper, true, saved, messages, checkAllLines);
        AttachSetpointGuards(line.lower, false, saved, messages, checkAllLines);
    }

    // The shared table then holds these widget pointers at indices kDisplayFirst to kDisplayFirst
    // + 2.
    const auto displayLines = lines();
    std::copy(displayLines.begin(), displayLines.end(),
              services.setpoints.UstChannels.begin() + SetpointChannels::kDisplayFirst);
    // The write buttons come back when an exchange ends, whichever it was.
    tavro::Link &link = services_.link;
    connect(&link, &tavro::Link::answerAccepted, this, &DisplaySheet::EnableSaveButtons);
    // Only a time-out re-enables the buttons here; an exchange that ends any other way relies on
    // answerAccepted.
    connect(&link, &tavro::Link::exchangeEnded, this, [this](tavro::ExchangeOutcome outcome) {
        if (outcome == tavro::ExchangeOutcome::TimedOut)
            EnableSaveButtons();
    });
}

// Builds a fresh array on each call; entry i pairs list i with its upper and lower fields.
std::array<UstChannel, 3> DisplaySheet::lines() const
{
    return {{{ComboBoxIndParam0, ITEUstMax00, ITEUstMin00},
             {ComboBoxIndParam1, ITEUstMax01, ITEUstMin01},
             {ComboBoxIndParam2, ITEUstMax02, ITEUstMin02}}};
}

// ---- setpoint rule and line selection ---------------------------------------------------------

void DisplaySheet::ControlITEUst(int line, bool reset)
{
    // Out-of-range lines are ignored.
    if (line < 0 || line >= kLineCount)
        return;
    ControlUst(lines()[std::size_t(line)], reset);
}

// A user's pick enables the line write, even if an exchange had disabled it, and resets that
// line's setpoint rule.
void DisplaySheet::lineChangedByUser(int line)
{
    BitBtnSaveIndParam->setEnabled(true);
    ControlITEUst(line, true);
}

void DisplaySheet::ComboBoxIndParam0Change()
{
    lineChangedByUser(0);
}

void DisplaySheet::ComboBoxIndParam1Change()
{
    lineChangedByUser(1);
}

void DisplaySheet::ComboBoxIndParam2Change()
{
    lineChangedByUser(2);
}

// ---- writes -----------------------------------------------------------------------------------

// A list write to the logical number of the settings page's "Связь" strip.
bool DisplaySheet::sendMultiWrite(std::uint16_t reg, std::vector<std::uint16_t> words)
{
    // The send result goes back to the callers, which re-enable their button when it is false.
    return services_.link.send(
        tavro::ListWrite(services_.settingsLogicalNumber(), reg, std::move(words), tavro::RequestTag::ListWrite));
}

void DisplaySheet::BitBtnWriteBrightnessClick()
{
    // Unlike the list writes, brightness is addressed with services_.logicalNumber(). As there,
    // the number is taken before anything else is checked.
    const std::uint16_t slave = services_.logicalNumber();
    if (!ControlInfoCombo(ComboBoxBrightness, services_.messages))
        return;
    // The index is the value sent: 0 for "максимальная", 1 for "средняя", 2 for "низкая".
    services_.link.send(tavro::WordWrite(slave, tavro::reg::kBrightness,
                                         std::uint16_t(ComboBoxBrightness->currentIndex()),
                                         tavro::RequestTag::WordWrite));
}

void DisplaySheet::BitBtnSaveIndParamClick()
{
    services_.logicalNumber(); // a first-page number that is no number stops the write first
    const std::array<QComboBox *, 3> lists = {ComboBoxIndParam0, ComboBoxIndParam1, ComboBoxIndParam2};
    std::vector<std::uint16_t> words;
    for (int line = 0; line < kLineCount; ++line)
        words.push_back(std::uint16_t(SelectedCode(lists[std::size_t(line)]))); // none: 0xFFFF
    // Disabled before sending, so a second click cannot go out while this write is pending.
    BitBtnSaveIndParam->setEnabled(false);
    // Nothing went out, so no answer or time-out would give the button back.
    if (!sendMultiWrite(tavro::reg::kDisplayLines, std::move(words)))
        BitBtnSaveIndParam->setEnabled(true);
}

void DisplaySheet::BitBtnSaveUstClick()
{
    // Interleaved as the instrument keeps them: upper and lower of line 1, then of line 2, then of line 3.
    std::vector<std::uint16_t> words;
    for (int line = 0; line < kLineCount; ++line) {
        const UstChannel channel = lines()[std::size_t(line)];
        words.push_back(SetpointWord(channel.upper, QStringLiteral("Уставка превышения, строка %1").arg(line + 1)));
        words.push_back(SetpointWord(channel.lower, QStringLiteral("Уставка принижения, строка %1").arg(line + 1)));
    }
    services_.logicalNumber(); // a first-page number that is no number stops the write first
    BitBtnSaveUst->setEnabled(false);
    if (!sendMultiWrite(tavro::reg::kSetpoints, std::move(words)))
        BitBtnSaveUst->setEnabled(true);
}

// ---- the main-parameter read ------------------------------------------------------------------

void DisplaySheet::ClearForRead()
{
    // Leaves every list unselected and every field blank, so any part the read does not fill stays
    // empty. Setting the index by program does not fire activated.
    for (const UstChannel &line : lines()) {
        line.param->setCurrentIndex(-1);
        line.upper->clear();
        line.lower->clear();
    }
    ComboBoxBrightness->setCurrentIndex(-1);
}

void DisplaySheet::ShowBrightness(std::uint16_t word)
{
    // A word past the last item, 3 or more, leaves no selection.
    ComboBoxBrightness->setCurrentIndex(word < ComboBoxBrightness->count() ? int(word) : -1);
}

void DisplaySheet::ShowIndParam(const tavro::Response &answer)
{
    const tavro::RegisterData data = answer.data();
    const int words = WordsIn(answer);
    // Selecting by program is not the user's pick: no defaults go in.
    for (int line = 0; line < std::min(words, kLineCount); ++line) {
        // Only the low byte counts, read as signed. 0x0105 gives code 5; 0x00FF gives -1, which is
        // no selection unless SetpointGroupOf accepts it.
        const int code = std::int8_t(tavro::RegToWord(data, std::size_t(line)) & 0xFF);
        lines()[std::size_t(line)].param->setCurrentIndex(SetpointGroupOf(code) ? code : -1);
    }
}

void DisplaySheet::ShowITEUst(const tavro::Response &answer)
{
    const tavro::RegisterData data = answer.data();
    const int words = std::min<int>(WordsIn(answer), tavro::reg::kSetpointWords);
    // The field order matches the interleave of BitBtnSaveUstClick: upper then lower, line by
    // line.
    const std::array<QLineEdit *, tavro::reg::kSetpointWords> fields = {ITEUstMax00, ITEUstMin00, ITEUstMax01,
                                                                        ITEUstMin01, ITEUstMax02, ITEUstMin02};
    for (int i = 0; i < words; ++i)
        fields[std::size_t(i)]->setText(QString::number(std::int16_t(tavro::RegToWord(data, std::size_t(i)))));

    // Emitted even when the answer carried no words, so MainParams' read button always comes back.
    emit chainEnded();
}

void DisplaySheet::EnableSaveButtons()
{
    // Both buttons are enabled whichever write, or any other exchange, caused the call.
    BitBtnSaveIndParam->setEnabled(true);
    BitBtnSaveUst->setEnabled(true);
}
