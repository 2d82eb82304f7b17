#include "main_params_sheet.h"

#include "connection_strip.h"
#include "cycle_start.h"
#include "focus_guard.h"
#include "guard.h"
#include "numbers.h"
#include "registers.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>

namespace {

constexpr int kModbusMode = 1;
constexpr int kSpeed9600 = 3;

// Words the answer really carries: the byte count, never more than the frame holds before its CRC.
int WordsIn(const tavro::Response &answer)
{
    if (answer.size < 5)
        return 0;
    return int(std::min<std::size_t>(answer.byte(2), answer.size - 5) / 2);
}

QLabel *NewValueText(const char *objectName, QWidget *parent)
{
    auto *label = new QLabel(parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setFrameShape(QFrame::StyledPanel);
    label->setFrameShadow(QFrame::Sunken);
    label->setContentsMargins(4, 1, 4, 1);
    label->setMinimumWidth(150);
    return label;
}

QPushButton *NewButton(const QString &caption, const char *objectName, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(objectName));
    return button;
}

QComboBox *NewList(const QStringList &items, const char *objectName, QWidget *parent)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(objectName));
    list->addItems(items);
    list->setCurrentIndex(-1);
    list->setMinimumWidth(100);
    return list;
}

QLineEdit *NewEdit(const char *objectName, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QString::fromLatin1(objectName));
    edit->setMinimumWidth(100);
    return edit;
}

// Lays out a captioned group's field and its "Запись" button side by side.
void LayOutFieldGroup(QGroupBox *group, QWidget *field, QPushButton *write)
{
    auto *row = new QHBoxLayout(group);
    row->addWidget(field, 1);
    row->addWidget(write);
}

} // namespace

MainParamsSheet::MainParamsSheet(PageServices &services, QWidget *parent) : QWidget(parent), services_(services)
{
    setObjectName(QStringLiteral("MainParamsSheet"));

    auto *layout = new QHBoxLayout(this);
    auto *left = new QVBoxLayout;
    layout->addLayout(left, 3);
    layout->addSpacing(12);

    auto *identity = new QGroupBox(this);
    identity->setObjectName(QStringLiteral("GroupBoxIdentity"));
    auto *identityGrid = new QGridLayout(identity);
    int row = 0;
    const auto identityRow = [&](const QString &caption, const char *objectName) {
        identityGrid->addWidget(new QLabel(caption, identity), row, 0);
        QLabel *value = NewValueText(objectName, identity);
        identityGrid->addWidget(value, row++, 1);
        return value;
    };
    StaticTextVersDev = identityRow(QStringLiteral("Версия прибора:"), "StaticTextVersDev");
    StaticTextVersPrg = identityRow(QStringLiteral("Версия программы:"), "StaticTextVersPrg");
    StaticTextNumMeasureParam =
        identityRow(QStringLiteral("Число измеряемых параметров:"), "StaticTextNumMeasureParam");
    StaticTextSchInp = identityRow(QStringLiteral("Схема подключения:"), "StaticTextSchInp");
    left->addWidget(identity);

    auto *numDevGroup = new QGroupBox(QStringLiteral("Номер прибора"), this);
    numDevGroup->setObjectName(QStringLiteral("GroupBoxNumDev"));
    EditNumDev = NewEdit("EditNumDev", numDevGroup);
    BitBtnSaveNumDev = NewButton(QStringLiteral("Запись"), "BitBtnSaveNumDev", numDevGroup);
    LayOutFieldGroup(numDevGroup, EditNumDev, BitBtnSaveNumDev);
    left->addWidget(numDevGroup);
    left->addStretch(1);
    BitBtnMainParam = NewButton(QStringLiteral("     Читать"), "BitBtnMainParam", this);
    left->addWidget(BitBtnMainParam, 0, Qt::AlignLeft);

    GroupBoxLinkChannels = new QGroupBox(QStringLiteral("Настройки каналов связи"), this);
    GroupBoxLinkChannels->setObjectName(QStringLiteral("GroupBoxLinkChannels"));
    auto *channels = new QVBoxLayout(GroupBoxLinkChannels);
    const auto channelGroup = [this, channels](const QString &caption) {
        auto *group = new QGroupBox(caption, GroupBoxLinkChannels);
        channels->addWidget(group);
        return group;
    };
    QGroupBox *group = channelGroup(QStringLiteral("Логический номер"));
    EditReadLog = NewEdit("EditReadLog", group);
    BitBtnWriteLog = NewButton(QStringLiteral("Запись"), "BitBtnWriteLog", group);
    LayOutFieldGroup(group, EditReadLog, BitBtnWriteLog);
    group = channelGroup(QStringLiteral("Скорость (Rs485_1)"));
    ComboBoxBaudComA = NewList(SpeedItems(), "ComboBoxBaudComA", group);
    BitBtnWriteBaudComA = NewButton(QStringLiteral("Запись"), "BitBtnWriteBaudComA", group);
    LayOutFieldGroup(group, ComboBoxBaudComA, BitBtnWriteBaudComA);
    group = channelGroup(QStringLiteral("Конфигурация Rs485_2"));
    sComboBoxStatComB = NewList({QStringLiteral("Информ."), QStringLiteral("Modbus")}, "sComboBoxStatComB", group);
    sBitBtnWriteStatysComB = NewButton(QStringLiteral("Запись"), "sBitBtnWriteStatysComB", group);
    LayOutFieldGroup(group, sComboBoxStatComB, sBitBtnWriteStatysComB);
    group = channelGroup(QStringLiteral("Скорость  (Rs485_2)"));
    ComboBoxBaudComB = NewList(SpeedItems(), "ComboBoxBaudComB", group);
    BitBtnWriteBaudComB = NewButton(QStringLiteral("Запись"), "BitBtnWriteBaudComB", group);
    LayOutFieldGroup(group, ComboBoxBaudComB, BitBtnWriteBaudComB);
    layout->addWidget(GroupBoxLinkChannels, 2, Qt::AlignTop);

    tavro::MessageSink &messages = services_.messages;
    auto onClick = [this, &messages](QPushButton *button, void (MainParamsSheet::*handler)()) {
        connect(button, &QPushButton::clicked, this, tavro::Guarded(messages, [this, handler] { (this->*handler)(); }));
    };
    onClick(BitBtnMainParam, &MainParamsSheet::BitBtnMainParamClick);
    onClick(BitBtnWriteLog, &MainParamsSheet::BitBtnWriteLogClick);
    onClick(BitBtnWriteBaudComA, &MainParamsSheet::BitBtnWriteBaudComAClick);
    onClick(sBitBtnWriteStatysComB, &MainParamsSheet::sBitBtnWriteStatysComBClick);
    onClick(BitBtnWriteBaudComB, &MainParamsSheet::BitBtnWriteBaudComBClick);
    onClick(BitBtnSaveNumDev, &MainParamsSheet::BitBtnSaveNumDevClick);

    connect(EditReadLog, &QLineEdit::textChanged, this, tavro::Guarded(messages, [this] { EditReadLogChange(); }));
    connect(EditNumDev, &QLineEdit::textChanged, this, tavro::Guarded(messages, [this] { EditNumDevChange(); }));
    OnFocusChange(
        EditReadLog, messages, [this] { EditReadLogEnter(); }, [this] { EditReadLogExit(); });
    OnFocusChange(
        EditNumDev, messages, [this] { EditNumDevEnter(); }, [this] { EditNumDevExit(); });

    DisablePort2Controls();

    tavro::Link &link = services_.link;
    mainRead_.next = [this](const tavro::TInquiry &done) { return stepAfter(done); };
    mainRead_.afterFailure = EndIfFirstStepFails(link, tavro::RequestTag::MainParamBlock);

    // The read button comes back when an exchange ends, whichever it was.
    connect(&link, &tavro::Link::answerComplete, this, [this] { BitBtnMainParam->setEnabled(true); });
    connect(&link, &tavro::Link::exchangeEnded, this, [this](tavro::ExchangeOutcome outcome) {
        if (outcome == tavro::ExchangeOutcome::TimedOut)
            BitBtnMainParam->setEnabled(true);
    });
}

int MainParamsSheet::SpeedPosition(std::uint16_t bitsPerSecond)
{
    switch (bitsPerSecond) {
    case 1200:
        return 0;
    case 2400:
        return 1;
    case 4800:
        return 2;
    case 9600:
        return 3;
    case 19200:
        return 4;
    case 38400:
        return 5;
    default:
        return -1;
    }
}

void MainParamsSheet::enablePort2(bool modeControls, bool speedControls)
{
    sComboBoxStatComB->setEnabled(modeControls);
    sBitBtnWriteStatysComB->setEnabled(modeControls);
    ComboBoxBaudComB->setEnabled(speedControls);
    BitBtnWriteBaudComB->setEnabled(speedControls);
}

void MainParamsSheet::DisablePort2Controls()
{
    enablePort2(false, false);
}

// ---- the main-parameter read ------------------------------------------------------------------

void MainParamsSheet::BitBtnMainParamClick()
{
    for (QLabel *text : {StaticTextVersDev, StaticTextVersPrg, StaticTextNumMeasureParam, StaticTextSchInp})
        text->clear();
    EditNumDev->clear();
    for (QComboBox *list : {ComboBoxBaudComA, sComboBoxStatComB, ComboBoxBaudComB})
        list->setCurrentIndex(-1);
    emit displaySettingsCleared();

    const std::uint16_t slave = services_.logicalNumber();
    if (!StartCycle(services_.link, mainRead_,
                    tavro::ReadRequest(slave, tavro::reg::kMainBlock, 1, tavro::RequestTag::MainParamBlock)))
        return;             // nothing outstanding, so nothing would give the calibration controls back
    mainReadSlave_ = slave; // the answer comes with a later event
    emit mainReadStarted();
}

// Each step at the runner's next tick, to the logical number the read began with: no field is read
// again on the way.
std::optional<tavro::CycleStep> MainParamsSheet::stepAfter(const tavro::TInquiry &done) const
{
    using tavro::RequestTag;
    switch (done.Tag) {
    case RequestTag::MainParamBlock:
        return tavro::CycleStep{tavro::ReadRequest(mainReadSlave_, tavro::reg::kMainBlock, std::uint16_t(blockWords_),
                                                   RequestTag::MainParams)};
    case RequestTag::MainParams:
        return tavro::CycleStep{
            tavro::ReadRequest(mainReadSlave_, tavro::reg::kDisplayLines, 6, RequestTag::DisplayLines)};
    case RequestTag::DisplayLines:
        return tavro::CycleStep{tavro::ReadRequest(mainReadSlave_, tavro::reg::kSetpoints, tavro::reg::kSetpointWords,
                                                   RequestTag::Setpoints)};
    default:
        return std::nullopt; // the setpoints end the read
    }
}

void MainParamsSheet::ChooseMainParamBlock(const tavro::Response &answer)
{
    // Only the low byte of the version tells the block size. An answer without the version word
    // gets the short block, which every instrument has.
    const bool fullBlock = WordsIn(answer) >= 1 && answer.data().byte(1) > 199;
    blockWords_ = fullBlock ? tavro::reg::kMainBlockWords : tavro::reg::kOldMainBlockWords;
    enablePort2(fullBlock, fullBlock);
}

void MainParamsSheet::ShowMainParam(const tavro::Response &answer)
{
    const tavro::RegisterData data = answer.data();
    // Words past those asked for or past the answer's end are not the instrument's: leave them out.
    const int asked = blockWords_ > 0 ? blockWords_ : tavro::reg::kMainBlockWords;
    const int words = std::min(WordsIn(answer), asked);
    auto has = [words](int i) { return i < words; };
    auto word = [&data](int i) { return tavro::RegToWord(data, std::size_t(i)); };

    if (has(0))
        StaticTextVersPrg->setText(QString::number(word(0)));
    if (has(1))
        StaticTextNumMeasureParam->setText(QString::number(word(1)));
    if (has(2))
        EditReadLog->setText(QString::number(word(2)));
    if (has(3))
        emit brightnessRead(word(3));
    if (has(5))
        EditNumDev->setText(QString::number(std::uint32_t(word(5)) * 10000u + word(4)));
    if (has(6))
        ComboBoxBaudComA->setCurrentIndex(SpeedPosition(word(6)));
    if (has(8))
        StaticTextSchInp->setText(word(8) == 0 ? QStringLiteral("четырехпроводная") : QStringLiteral("трехпроводная"));
    if (has(9))
        StaticTextVersDev->setText(word(9) == 0 ? QStringLiteral("KrTavro") : QStringLiteral("Tavro"));

    if (asked == tavro::reg::kMainBlockWords && has(15)) {
        const std::uint16_t mode = word(14);
        const int modeIndex = mode <= kModbusMode ? int(mode) : -1;
        sComboBoxStatComB->setCurrentIndex(modeIndex);
        ComboBoxBaudComB->setCurrentIndex(SpeedPosition(word(15)));
        // The port-2 speed only matters to a Modbus port; an unknown mode is not one.
        // Only the information mode fixes the second port's speed; a mode the list does not know
        // leaves it to the user.
        const bool information = modeIndex == 0;
        ComboBoxBaudComB->setEnabled(!information);
        BitBtnWriteBaudComB->setEnabled(!information);
    } else {
        sComboBoxStatComB->setCurrentIndex(-1);
        ComboBoxBaudComB->setCurrentIndex(-1);
        DisablePort2Controls();
    }
}

// ---- writes -----------------------------------------------------------------------------------

// A word write of function 6; the answer (WordWrite) confirms it. Callers take the slave number
// first, so a logical number that is no number is the first thing reported.
void MainParamsSheet::sendWord(std::uint16_t slave, std::uint16_t reg, std::uint16_t value)
{
    services_.link.send(tavro::WordWrite(slave, reg, value, tavro::RequestTag::WordWrite));
}

// A write of the position chosen in list: nothing goes out while the list has no selection.
void MainParamsSheet::writeListPosition(std::uint16_t slave, std::uint16_t reg, QComboBox *list)
{
    if (!ControlInfoCombo(list, services_.messages))
        return;
    sendWord(slave, reg, std::uint16_t(list->currentIndex()));
}

void MainParamsSheet::BitBtnWriteLogClick()
{
    const QString text = EditReadLog->text();
    if (text.isEmpty()) {
        services_.messages.show(QStringLiteral("Информация не задана"));
        return;
    }
    const int number = tavro::StrToInt(text);
    // Only the low byte of the address goes on the wire: any other number would leave the
    // instrument at an address nobody can reach.
    if (number < 1 || number > 247) {
        services_.messages.show(QStringLiteral("Логический номер должен \rнаходиться в пределах \rот 1 до 247 "));
        return;
    }
    sendWord(services_.logicalNumber(), tavro::reg::kLogicalNumber, std::uint16_t(number));
}

void MainParamsSheet::BitBtnWriteBaudComAClick()
{
    writeListPosition(services_.logicalNumber(), tavro::reg::kPort1Speed, ComboBoxBaudComA);
}

void MainParamsSheet::sBitBtnWriteStatysComBClick()
{
    // An unknown mode read from the instrument leaves no selection; -1 must not go out as 0xFFFF.
    writeListPosition(services_.settingsLogicalNumber(), tavro::reg::kPort2Mode, sComboBoxStatComB);
}

void MainParamsSheet::BitBtnWriteBaudComBClick()
{
    writeListPosition(services_.logicalNumber(), tavro::reg::kPort2Speed, ComboBoxBaudComB);
}

void MainParamsSheet::BitBtnSaveNumDevClick()
{
    // An emptied field is no device number: the instrument keeps its own.
    if (EditNumDev->text().isEmpty()) {
        services_.messages.show(QStringLiteral("Информация не задана"));
        return;
    }
    const auto number = std::uint32_t(tavro::StrToInt(EditNumDev->text()));
    const std::uint16_t slave = services_.settingsLogicalNumber();
    // Written high part first, each part as its low 16 bits.
    services_.link.send(tavro::ListWrite(slave, tavro::reg::kDeviceNumber,
                                         {std::uint16_t(number / 10000), std::uint16_t(number % 10000)},
                                         tavro::RequestTag::ListWrite));
}

void MainParamsSheet::WriteConfirmed(std::uint16_t reg)
{
    switch (reg) {
    case tavro::reg::kLogicalNumber:
        services_.shell.followLogicalNumber(EditReadLog->text());
        break;
    case tavro::reg::kPort1Speed:
        if (ComboBoxBaudComA->currentIndex() >= 0)
            services_.shell.followPortSpeed(ComboBoxBaudComA->currentIndex());
        break;
    case tavro::reg::kPort2Mode: {
        const bool modbus = sComboBoxStatComB->currentIndex() == kModbusMode;
        if (!modbus)
            ComboBoxBaudComB->setCurrentIndex(kSpeed9600); // the information channel always runs at 9600
        ComboBoxBaudComB->setEnabled(modbus);
        BitBtnWriteBaudComB->setEnabled(modbus);
        break;
    }
    default:
        break;
    }
}

// ---- guarded edits ----------------------------------------------------------------------------

void MainParamsSheet::EditReadLogChange()
{
    const QString text = EditReadLog->text();
    if (text.isEmpty())
        return;
    const std::optional<int> number = tavro::ParseInt(text);
    if (!number) {
        EditReadLog->clear();
        return;
    }
    // A negative number counts as its unsigned value. The new text raises this rule again, so
    // digits go until the value fits a register.
    const auto value = std::uint32_t(*number);
    if (value > 65535)
        EditReadLog->setText(QString::number(value / 10));
}

void MainParamsSheet::EditReadLogEnter()
{
    if (services_.savedEditText)
        *services_.savedEditText = EditReadLog->text();
}

// An emptied field stays empty: filled in on the way to its own "Запись", it would be written.
void MainParamsSheet::EditReadLogExit()
{
    const QString text = EditReadLog->text();
    if (!text.isEmpty() && !tavro::ParseInt(text))
        EditReadLog->setText(QStringLiteral("1"));
}

void MainParamsSheet::EditNumDevChange()
{
    const QString text = EditNumDev->text();
    if (!text.isEmpty() && !tavro::ParseInt(text))
        EditNumDev->setText(services_.savedEditText ? *services_.savedEditText : QString());
}

void MainParamsSheet::EditNumDevEnter()
{
    if (services_.savedEditText)
        *services_.savedEditText = EditNumDev->text();
}

// An emptied field stays empty, as the logical number's does.
void MainParamsSheet::EditNumDevExit()
{
    const QString text = EditNumDev->text();
    if (!text.isEmpty() && !tavro::ParseInt(text))
        EditNumDev->setText(QStringLiteral("0"));
}
