#include "ext_dev_page.h"

#include "connection_strip.h"
#include "guard.h"
#include "laid_out_size.h"
#include "numbers.h"
#include "radio_group.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include <cmath>

using tavro::RequestTag;

namespace {

constexpr int kConverterListCount = 6;

QPushButton *newButton(const QString &caption, const char *name, QWidget *parent)
{
    auto *button = new QPushButton(caption, parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setMinimumWidth(110);
    return button;
}

QGroupBox *newGroup(const QString &caption, const char *objectName, QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(objectName));
    return group;
}

// A quantity list the user can only pick from: a typed text could name no quantity, and the
// indicator would be sent whatever that made of it.
QComboBox *newPickList(const char *objectName, const QStringList &items, int selected, QWidget *parent)
{
    auto *list = new QComboBox(parent);
    list->setObjectName(QString::fromLatin1(objectName));
    list->setEditable(false);
    list->addItems(items);
    list->setCurrentIndex(selected);
    list->setMinimumWidth(300);
    return list;
}

QLineEdit *newSetpointField(const char *objectName, QWidget *parent)
{
    auto *field = new QLineEdit(parent);
    field->setObjectName(QString::fromLatin1(objectName));
    field->setFixedWidth(70);
    field->setAlignment(Qt::AlignRight);
    return field;
}

// One side of the setpoints ("превышения" or "принижения"): the three channels' fields, each with
// "%", made with the object names given and stored in fields.
QGroupBox *setpointColumn(const QString &caption, const char *objectName, const std::array<const char *, 3> &names,
                          const std::array<QLineEdit **, 3> &fields, QWidget *parent)
{
    auto *group = newGroup(caption, objectName, parent);
    auto *grid = new QGridLayout(group);
    for (int ch = 0; ch < kIndChannelCount; ++ch) {
        QLineEdit *field = newSetpointField(names[std::size_t(ch)], group);
        *fields[std::size_t(ch)] = field;
        grid->addWidget(field, ch, 0);
        grid->addWidget(new QLabel(QStringLiteral("%"), group), ch, 1);
    }
    grid->setColumnStretch(2, 1);
    return group;
}

QString sideName(bool upper)
{
    return upper ? QStringLiteral("превышения") : QStringLiteral("принижения");
}

// A setpoint field as the indicator keeps it: the percentage typed, times 0.01, as a single.
float setpointFraction(const QLineEdit *field, bool upper, int channel)
{
    const QString text = field->text();
    const QString where = QStringLiteral("Канал %1, уставка %2").arg(channel + 1).arg(sideName(upper));
    const QString nothingSent = QStringLiteral(" Индикатору ничего не отправлено.");
    if (text.trimmed().isEmpty())
        throw tavro::ConversionError(where + QStringLiteral(": поле пусто, а нужно число.") + nothingSent);
    const std::optional<double> percent = tavro::SetpointNumber(text);
    if (!percent)
        throw tavro::ConversionError(where + QStringLiteral(": '%1' — не число.").arg(text) + nothingSent);
    const float fraction = float(*percent * 0.01);
    if (!std::isfinite(fraction))
        throw tavro::ConversionError(where + QStringLiteral(": %1 — слишком большое число.").arg(text) + nothingSent);
    return fraction;
}

} // namespace

QStringList CurrentConverterQuantityTexts()
{
    // The converter's own list: line voltages as "Ua-b", totals before the power factors, which
    // are spelled "Коеффициент" and "Cos F" here; no mean or zero-sequence values.
    return {
        QStringLiteral("Напряжение  Ua"),
        QStringLiteral("Напряжение  Ub"),
        QStringLiteral("Напряжение  Uc"),
        QStringLiteral("Ток  Ia"),
        QStringLiteral("Ток  Ib"),
        QStringLiteral("Ток  Ic"),
        QStringLiteral("Напряжение линейное  Ua-b"),
        QStringLiteral("Напряжение линейное  Ub-c"),
        QStringLiteral("Напряжение линейное  Uc-a"),
        QStringLiteral("Мощность активная  Pa"),
        QStringLiteral("Мощность активная  Pb"),
        QStringLiteral("Мощность активная  Pc"),
        QStringLiteral("Мощность реактивная  Qa"),
        QStringLiteral("Мощность реактивная  Qb"),
        QStringLiteral("Мощность реактивная  Qc"),
        QStringLiteral("Мощность полная  Sa"),
        QStringLiteral("Мощность полная  Sb"),
        QStringLiteral("Мощность полная  Sc"),
        QStringLiteral("Мощность активная суммарная  P"),
        QStringLiteral("Мощность реактивная суммарная  Q"),
        QStringLiteral("Мощность полная суммарная  S"),
        QStringLiteral("Коеффициент мощности  Cos Fa"),
        QStringLiteral("Коеффициент мощности  Cos Fb"),
        QStringLiteral("Коеффициент мощности  Cos Fc"),
        QStringLiteral("Частота  F"),
    };
}

ExtDevPage::ExtDevPage(PageServices &services, QWidget *parent) : Page(services, caption(), parent)
{
    setObjectName(QStringLiteral("TS_ExtDev"));

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 4, 2, 2);
    layout->setSpacing(4);

    GroupBox25 = new ConnectionStrip("GroupBox25", this);
    GroupBoxPortSettings = new QGroupBox(QStringLiteral("Настройки порта"), GroupBox25);
    GroupBoxPortSettings->setObjectName(QStringLiteral("GroupBoxPortSettings"));
    ComboBoxPort2 = NewPortSelector("ComboBoxPort2", GroupBoxPortSettings);
    StaticText9 = NewFixedText(QStringLiteral("9600"), "StaticText9", GroupBoxPortSettings);
    StaticText10 = NewFixedText(QStringLiteral("отключен"), "StaticText10", GroupBoxPortSettings);
    auto *port = new QHBoxLayout(GroupBoxPortSettings);
    port->setContentsMargins(8, 4, 8, 6);
    port->addWidget(new QLabel(QStringLiteral("Порт:"), GroupBoxPortSettings));
    port->addWidget(ComboBoxPort2);
    port->addSpacing(10);
    port->addWidget(new QLabel(QStringLiteral("Скорость:"), GroupBoxPortSettings));
    port->addWidget(StaticText9);
    port->addSpacing(10);
    port->addWidget(new QLabel(QStringLiteral("Паритет:"), GroupBoxPortSettings));
    port->addWidget(StaticText10);

    // The trailing blanks belong to the captions the instrument's users know.
    BitBtnSave = newButton(QStringLiteral("Записать  "), "BitBtnSave", GroupBox25);
    BitBtnRead = newButton(QStringLiteral("Прочитать  "), "BitBtnRead", GroupBox25);
    GroupBox25->addWidget(GroupBoxPortSettings);
    GroupBox25->addStretch();
    GroupBox25->addWidget(BitBtnSave);
    GroupBox25->addWidget(BitBtnRead);
    layout->addWidget(GroupBox25);

    PageControl3 = new QTabWidget(this);
    PageControl3->setObjectName(QStringLiteral("PageControl3"));
    KeepTabsSteady(PageControl3);
    TSInd = AddSheet(PageControl3, "TSInd", QStringLiteral("Индикатор"));
    TSAmp = AddSheet(PageControl3, "TSAmp", QStringLiteral("Токовый преобразователь"));
    buildIndicatorSheet();
    buildConverterSheet();
    layout->addWidget(PageControl3, 1);

    tavro::MessageSink &messages = services_.messages;
    onClick(BitBtnSave, [this] { BitBtnSaveClick(); });
    onClick(BitBtnRead, [this] { BitBtnReadClick(); });
    // Only the user's picks count; the program selecting an item is not one.
    const std::array<void (ExtDevPage::*)(), kIndChannelCount> pickHandlers = {
        &ExtDevPage::CBIndParamName00Change, &ExtDevPage::CBIndParamName01Change, &ExtDevPage::CBIndParamName02Change};
    for (int ch = 0; ch < kIndChannelCount; ++ch)
        connect(channels()[std::size_t(ch)].param, &QComboBox::activated, this,
                tavro::Guarded(messages, [this, h = pickHandlers[std::size_t(ch)]] { (this->*h)(); }));
    connect(RGSchema, &RadioGroup::clicked, this, tavro::Guarded(messages, [this] { RGSchemaClick(); }));

    QString &saved = services_.savedEditText ? *services_.savedEditText : ownSavedText_;
    const auto checkAllChannels = [this] {
        for (int ch = 0; ch < kIndChannelCount; ++ch)
            ControlTEUst(ch, false);
    };
    for (const UstChannel &channel : channels()) {
        AttachSetpointGuards(channel.upper, true, saved, messages, checkAllChannels);
        AttachSetpointGuards(channel.lower, false, saved, messages, checkAllChannels);
    }
    const auto own = channels();
    std::copy(own.begin(), own.end(), services_.setpoints.UstChannels.begin());

    // Every exchange on the line ends here too, whoever started it: when its answer is complete
    // (ahead of the answer's check) or when none came in time.
    tavro::Link &link = services_.link;
    connect(&link, &tavro::Link::answerComplete, this, tavro::Guarded(messages, [this] { EndOfExchange(); }));
    connect(&link, &tavro::Link::exchangeEnded, this, [this](tavro::ExchangeOutcome outcome) {
        if (outcome == tavro::ExchangeOutcome::TimedOut)
            tavro::RunGuarded(services_.messages, [this] { EndOfExchange(); });
    });

    // The scheme was chosen above without a click; from now on a change of it resets the channels.
    SchemaClickArmed = true;
}

void ExtDevPage::buildIndicatorSheet()
{
    auto *shown = newGroup(QStringLiteral("Отображаемые параметры"), "GroupBoxIndParam", TSInd);
    auto *names = newGroup(QStringLiteral("Наименование"), "GroupBoxIndNames", shown);
    const QStringList quantities = IndicatorQuantityTexts();
    // Channels 0, 1, 2 start at Ua, Ia and Pa.
    CBIndParamName00 = newPickList("CBIndParamName00", quantities, 0, names);
    CBIndParamName01 = newPickList("CBIndParamName01", quantities, 3, names);
    CBIndParamName02 = newPickList("CBIndParamName02", quantities, 9, names);
    auto *namesColumn = new QVBoxLayout(names);
    for (QComboBox *list : {CBIndParamName00, CBIndParamName01, CBIndParamName02})
        namesColumn->addWidget(list);
    auto *shownColumn = new QVBoxLayout(shown);
    shownColumn->addWidget(names);

    auto *setpoints = newGroup(QStringLiteral("Уставки"), "GroupBoxIndUst", TSInd);
    auto *setpointColumns = new QHBoxLayout(setpoints);
    setpointColumns->addWidget(setpointColumn(QStringLiteral("превышения"), "GroupBoxIndUstMax",
                                              {"TEUstMax00", "TEUstMax01", "TEUstMax02"},
                                              {&TEUstMax00, &TEUstMax01, &TEUstMax02}, setpoints));
    setpointColumns->addWidget(setpointColumn(QStringLiteral("принижения"), "GroupBoxIndUstMin",
                                              {"TEUstMin00", "TEUstMin01", "TEUstMin02"},
                                              {&TEUstMin00, &TEUstMin01, &TEUstMin02}, setpoints));

    RGSchema =
        new RadioGroup(QStringLiteral("Схема подключения"),
                       {QStringLiteral("трехпроводная"), QStringLiteral("четырехпроводная")}, kIndFourWire, TSInd);
    RGSchema->setObjectName(QStringLiteral("RGSchema"));

    auto *row = new QHBoxLayout;
    row->addWidget(shown, 3);
    row->addWidget(setpoints, 2);
    auto *schemeRow = new QHBoxLayout;
    schemeRow->addWidget(RGSchema);
    schemeRow->addStretch(1);

    auto *sheet = static_cast<QVBoxLayout *>(TSInd->layout());
    sheet->addLayout(row);
    sheet->addLayout(schemeRow);
    sheet->addStretch(1);
}

void ExtDevPage::buildConverterSheet()
{
    const QStringList quantities = CurrentConverterQuantityTexts();
    const char *names[kConverterListCount] = {"CBCurParamName00", "CBCurParamName01", "CBCurParamName02",
                                              "CBCurParamName03", "CBCurParamName04", "CBCurParamName05"};
    QComboBox **lists[kConverterListCount] = {&CBCurParamName00, &CBCurParamName01, &CBCurParamName02,
                                              &CBCurParamName03, &CBCurParamName04, &CBCurParamName05};
    auto *outer = newGroup(QStringLiteral("Задаваемые параметры"), "GroupBoxCurParam", TSAmp);
    auto *outerColumn = new QVBoxLayout(outer);
    auto *inner = newGroup(QStringLiteral("Наименование"), "GroupBoxCurNames", outer);
    auto *column = new QVBoxLayout(inner);
    // List n starts at item n: Ua, Ub, Uc, Ia, Ib, Ic from top to bottom.
    for (int n = 0; n < kConverterListCount; ++n) {
        *lists[n] = newPickList(names[n], quantities, n, inner);
        column->addWidget(*lists[n]);
    }
    outerColumn->addWidget(inner);

    auto *row = new QHBoxLayout;
    row->addWidget(outer);
    row->addStretch(1);
    auto *sheet = static_cast<QVBoxLayout *>(TSAmp->layout());
    sheet->addLayout(row);
    sheet->addStretch(1);
}

QList<Page::Answer> ExtDevPage::answers()
{
    return {
        // The write is confirmed: "Записать  " as the chosen quantities and scheme allow.
        {RequestTag::IndicatorWrite, [this](const tavro::Response &) { updateSaveButton(); }},
        {RequestTag::IndicatorRead,
         [this](const tavro::Response &answer) {
             tavro::RunGuarded(services_.messages, [this, &answer] { ShowIndConfig(answer); });
         }},
    };
}

Page::ConnectionFields ExtDevPage::connectionFields() const
{
    ConnectionFields fields;
    fields.port = ComboBoxPort2;
    fields.onEntry = ConnectionFields::OnEntry::LoadPortNumber;
    return fields;
}

void ExtDevPage::entered(bool)
{
    // Each time the page is shown the setpoints start from their quantities' defaults: indicator
    // channel n, then line n of the built-in display, for n = 0, 1, 2.
    const SetpointChannels &shared = services_.setpoints;
    for (int n = 0; n < kIndChannelCount; ++n) {
        ControlTEUst(n, true);
        const UstChannel &line = shared.UstChannels[SetpointChannels::kDisplayFirst + std::size_t(n)];
        if (line.param)
            ControlUst(line, true);
    }
}

std::array<UstChannel, kIndChannelCount> ExtDevPage::channels() const
{
    return {{{CBIndParamName00, TEUstMax00, TEUstMin00},
             {CBIndParamName01, TEUstMax01, TEUstMin01},
             {CBIndParamName02, TEUstMax02, TEUstMin02}}};
}

// ---- the channel rules --------------------------------------------------------------------------

bool ExtDevPage::threeWire() const
{
    return RGSchema->itemIndex() == kIndThreeWire;
}

bool ExtDevPage::inNoInfoState(int channel) const
{
    return threeWire() && IsNoInfoCode(SelectedCode(channels()[std::size_t(channel)].param));
}

bool ExtDevPage::CheckIndSchema() const
{
    if (!threeWire())
        return true;
    for (const UstChannel &channel : channels())
        if (IsSchemeCheckCode(std::uint8_t(SelectedCode(channel.param))))
            return false;
    return true;
}

void ExtDevPage::updateSaveButton()
{
    // A channel in the no-information state has empty fields, which no write can send, so the
    // button stays off while any channel is in it, whichever channel the rules looked at last.
    bool allowed = !exchangePending_ && CheckIndSchema();
    for (int ch = 0; ch < kIndChannelCount && allowed; ++ch)
        allowed = !inNoInfoState(ch);
    BitBtnSave->setEnabled(allowed);
}

bool ExtDevPage::xNoInfoInd(int channel)
{
    if (channel < 0 || channel >= kIndChannelCount)
        return false;
    if (!threeWire()) {
        updateSaveButton();
        return false;
    }
    const UstChannel c = channels()[std::size_t(channel)];
    c.upper->clear();
    c.lower->clear();
    c.upper->setEnabled(false);
    c.lower->setEnabled(false);
    BitBtnSave->setEnabled(false);
    return true;
}

void ExtDevPage::ControlTEUst(int channel, bool reset)
{
    if (channel < 0 || channel >= kIndChannelCount)
        return;
    const UstChannel c = channels()[std::size_t(channel)];
    const int code = SelectedCode(c.param);
    c.upper->setEnabled(true);
    c.lower->setEnabled(true);
    updateSaveButton();
    const std::optional<SetpointGroup> group = SetpointGroupOf(code);
    if (!group)
        return;
    if (IsNoInfoCode(code) && xNoInfoInd(channel))
        return;
    ApplySetpointLimits(c, LimitsOf(*group), reset);
}

void ExtDevPage::channelPickedByUser(int channel)
{
    ControlTEUst(channel, true);
}

void ExtDevPage::CBIndParamName00Change()
{
    channelPickedByUser(0);
}

void ExtDevPage::CBIndParamName01Change()
{
    channelPickedByUser(1);
}

void ExtDevPage::CBIndParamName02Change()
{
    channelPickedByUser(2);
}

void ExtDevPage::RGSchemaClick()
{
    if (!SchemaClickArmed) {
        SchemaClickArmed = true;
        return;
    }
    for (int ch = 0; ch < kIndChannelCount; ++ch)
        ControlTEUst(ch, true);
}

void ExtDevPage::EndOfExchange()
{
    exchangePending_ = false;
    BitBtnRead->setEnabled(true);
    // Only a channel whose quantity has no information in the chosen scheme goes into the
    // no-information state here, as the channel rule does it. Emptying every channel after each
    // exchange (with the instrument too) would leave the fields of allowed quantities empty after
    // a write, and the next write would fail on them; a channel that is allowed keeps its values.
    for (int ch = 0; ch < kIndChannelCount; ++ch)
        if (inNoInfoState(ch))
            xNoInfoInd(ch);
    updateSaveButton();
}

// ---- write and read -----------------------------------------------------------------------------

IndConfig ExtDevPage::configFromScreen() const
{
    IndConfig config;
    config.scheme = std::uint8_t(RGSchema->itemIndex());
    for (int ch = 0; ch < kIndChannelCount; ++ch) {
        const UstChannel c = channels()[std::size_t(ch)];
        const int code = SelectedCode(c.param);
        // Only a read of an unknown quantity leaves a list without selection; writing some code in
        // its place is not what the user asked for.
        if (code < 0)
            throw tavro::ConversionError(QStringLiteral("Канал %1: не выбран отображаемый параметр. Выберите его из "
                                                        "списка. Индикатору ничего не отправлено.")
                                             .arg(ch + 1));
        config.channels[std::size_t(ch)] = {std::uint8_t(code), setpointFraction(c.upper, true, ch),
                                            setpointFraction(c.lower, false, ch)};
    }
    return config;
}

void ExtDevPage::sendFrame(RequestTag tag, const std::uint8_t *frame, int length, std::uint16_t answerLength)
{
    BitBtnSave->setEnabled(false);
    BitBtnRead->setEnabled(false);
    exchangePending_ = true;
    const QByteArray bytes(reinterpret_cast<const char *>(frame), std::max(length, 0));
    if (!services_.link.send(tavro::DeviceFrame(bytes, answerLength, tag))) {
        // Nothing went out, so no answer or time-out would give the buttons back.
        exchangePending_ = false;
        BitBtnRead->setEnabled(true);
        updateSaveButton();
    }
}

void ExtDevPage::BitBtnSaveClick()
{
    // The fields are read first: a text that is not a number stops here and leaves both buttons usable.
    const IndWriteFrame frame = BuildIndWriteFrame(configFromScreen());
    sendFrame(RequestTag::IndicatorWrite, frame.data(), int(frame.size()), kIndWriteAnswerLength);
}

void ExtDevPage::BitBtnReadClick()
{
    const IndReadFrame frame = BuildIndReadFrame();
    sendFrame(RequestTag::IndicatorRead, frame.data(), int(frame.size()), kIndReadAnswerLength);
}

void ExtDevPage::ShowIndConfig(const tavro::Response &answer)
{
    const QString unchanged = QStringLiteral(" Показанная конфигурация не изменена.");
    // Any frame with a good check reaches here, a late answer of the instrument too; only the
    // indicator's answer has this length, and nothing is read past the frame.
    if (answer.size != kIndReadAnswerLength || !answer.bytes) {
        services_.messages.show(QStringLiteral("Ответ индикатора не принят: получено %1 байт вместо %2.")
                                    .arg(answer.size)
                                    .arg(kIndReadAnswerLength) +
                                unchanged);
        return;
    }
    const IndConfig config = DecodeIndConfigBlock(answer.bytes + kIndHeaderLength);
    QStringList faults;
    if (config.scheme != kIndThreeWire && config.scheme != kIndFourWire)
        faults << QStringLiteral("схема подключения с кодом %1 неизвестна").arg(config.scheme);
    std::array<std::array<double, 2>, kIndChannelCount> percents{};
    for (int ch = 0; ch < kIndChannelCount; ++ch) {
        const IndChannelConfig &c = config.channels[std::size_t(ch)];
        percents[std::size_t(ch)] = {double(c.upper) * 100, double(c.lower) * 100};
        for (int side = 0; side < 2; ++side)
            if (!std::isfinite(percents[std::size_t(ch)][std::size_t(side)]))
                faults << QStringLiteral("уставка %1 канала %2 — не число").arg(sideName(side == 0)).arg(ch + 1);
    }
    if (!faults.isEmpty()) {
        services_.messages.show(QStringLiteral("Ответ индикатора не принят: ") + faults.join(QStringLiteral("; ")) +
                                QStringLiteral(".") + unchanged);
        return;
    }

    QStringList unknown;
    for (int ch = 0; ch < kIndChannelCount; ++ch) {
        const UstChannel c = channels()[std::size_t(ch)];
        const int code = config.channels[std::size_t(ch)].code;
        // Selected by the program, not picked: no defaults go in.
        c.param->setCurrentIndex(SetpointGroupOf(code) ? code : -1);
        if (!SetpointGroupOf(code))
            unknown << QStringLiteral("канал %1 — код %2").arg(ch + 1).arg(code);
        c.upper->setText(tavro::WholeNumberText(percents[std::size_t(ch)][0]));
        c.lower->setText(tavro::WholeNumberText(percents[std::size_t(ch)][1]));
    }

    // The scheme read is shown as it is; its click must not put the defaults over the values read.
    SchemaClickArmed = false;
    struct Rearm {
        bool &armed;
        ~Rearm() { armed = true; }
    } rearm{SchemaClickArmed};
    RGSchema->setItemIndex(config.scheme);
    updateSaveButton();
    for (int ch = 0; ch < kIndChannelCount; ++ch)
        ControlTEUst(ch, false);

    if (!unknown.isEmpty())
        services_.messages.show(
            QStringLiteral("Индикатор показывает величины, которых нет в списке (%1). Их список оставлен без выбора, "
                           "уставки показаны как прочитаны; перед записью выберите параметр.")
                .arg(unknown.join(QStringLiteral(", "))));
}
