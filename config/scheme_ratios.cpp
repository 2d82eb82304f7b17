#include "scheme_ratios.h"

#include "cycle_start.h"
#include "guard.h"
#include "numbers.h"
#include "rated_voltage.h"
#include "registers.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTabWidget>

#include <functional>
#include <optional>
#include <utility>

namespace {

// The instrument keeps the primary values 1.3 times the nominal ones; the screen shows nominal.
constexpr double kInverse13 = 0.7692307692307692;
constexpr double kSqrt3 = 1.7321;
constexpr int kSaveTickMs = 100;
constexpr int kSaveDonePauseMs = 100; // the full bar shows this long before the write's end is told

QComboBox *newList(const char *name, const QStringList &items, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QString::fromLatin1(name));
    box->addItems(items);
    return box;
}

// An editable list whose text the user types; typing must reach the edit rules as typed, so no
// inline completion and no items added on Enter.
QComboBox *newRatioList(const char *name, const QStringList &items, const QString &text, QWidget *parent)
{
    QComboBox *box = newList(name, items, parent);
    box->setEditable(true);
    box->setInsertPolicy(QComboBox::NoInsert);
    box->setCompleter(nullptr);
    box->setEditText(text);
    box->setMinimumWidth(140);
    return box;
}

QGroupBox *newGroup(const char *name, const QString &caption, QWidget *parent)
{
    auto *group = new QGroupBox(caption, parent);
    group->setObjectName(QString::fromLatin1(name));
    return group;
}

bool isBlank(const QString &text)
{
    return text.trimmed().isEmpty();
}

// A primary field takes its number when the user is done with the text: when it is left for
// another control, on Enter, or when an item is picked from its list. Typing keeps the text as
// typed, so a decimal mark stays until the digits after it come. Losing the focus to a message box,
// another window or the field's own list is not leaving it, and a text the program set is not
// typing: neither runs the rule.
class PrimaryFieldRule : public QObject {
public:
    PrimaryFieldRule(QComboBox *box, tavro::MessageSink &messages, std::function<void()> rule)
        : QObject(box), box_(box), messages_(messages), rule_(std::move(rule))
    {
        // The list's line edit passes its focus on to the list: the list sees the focus leave.
        box->installEventFilter(this);
        connect(box->lineEdit(), &QLineEdit::textEdited, this, [this](const QString &text) { typed_ = text; });
        connect(box->lineEdit(), &QLineEdit::returnPressed, this, [this] { done(); });
        connect(box, &QComboBox::activated, this, [this] {
            typed_.reset();
            tavro::RunGuarded(messages_, rule_);
        });
    }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() != QEvent::FocusOut)
            return false;
        const Qt::FocusReason reason = static_cast<QFocusEvent *>(event)->reason();
        // With the list open its view takes the focus for another reason; it is still the field's.
        if (reason != Qt::ActiveWindowFocusReason && reason != Qt::PopupFocusReason &&
            !QApplication::activePopupWidget())
            done();
        return false;
    }

private:
    // The rule for the text the user typed, once; not for a text the program put in its place since.
    void done()
    {
        const std::optional<QString> typed = std::exchange(typed_, std::nullopt);
        if (typed && *typed == box_->currentText())
            tavro::RunGuarded(messages_, rule_);
    }

    QComboBox *box_;
    tavro::MessageSink &messages_;
    std::function<void()> rule_;
    std::optional<QString> typed_; // the text as the user last typed it, until the rule has seen it
};

} // namespace

SchemeRatiosArea::SchemeRatiosArea(PageServices &services, tavro::Timer &timerSaveMaxVal,
                                   QTabWidget *pageControl2or3Elem, QWidget *tabSheet3, QWidget *tabSheet4,
                                   QWidget *parent)
    : QGroupBox(parent), GroupBoxNetSchKp(this), services_(services), timerSaveMaxVal_(timerSaveMaxVal),
      timerSaveDone_(services.timers.create(this, QStringLiteral("TimerSaveDone"), kSaveDonePauseMs)),
      pageControl2or3Elem_(pageControl2or3Elem), tabSheet3_(tabSheet3), tabSheet4_(tabSheet4)
{
    setObjectName(QStringLiteral("GroupBoxNetSchKp"));

    QGroupBox *scheme = newGroup("GroupBoxSetSch", QStringLiteral("Схема подключения"), this);
    ComboBoxSetSch =
        newList("ComboBoxSetSch", {QStringLiteral("трехпроводная"), QStringLiteral("четырехпроводная")}, scheme);
    (new QHBoxLayout(scheme))->addWidget(ComboBoxSetSch);

    QGroupBox *method = newGroup("GroupBoxCurrMeasure", QStringLiteral("Метод получения значения тока B"), this);
    ComboBoxCurrMeasure =
        newList("ComboBoxCurrMeasure", {QStringLiteral("измерительный"), QStringLiteral("рассчетный")}, method);
    (new QHBoxLayout(method))->addWidget(ComboBoxCurrMeasure);

    QGroupBox *voltage = newGroup("GroupBoxMaxValU", QStringLiteral("Коефф. преобразования напряжения"), this);
    ComboBoxMaxValU = newRatioList("ComboBoxMaxValU", tavro::RatedVoltages() + QStringList{QString()},
                                   QStringLiteral("100"), voltage);
    ComboBoxMaxValU_ = newRatioList("ComboBoxMaxValU_", {QStringLiteral("100")}, QStringLiteral("100"), voltage);
    auto *voltageRow = new QHBoxLayout(voltage);
    voltageRow->addWidget(ComboBoxMaxValU);
    voltageRow->addWidget(new QLabel(QStringLiteral("/"), voltage));
    voltageRow->addWidget(ComboBoxMaxValU_);
    voltageRow->addWidget(new QLabel(QStringLiteral(", B"), voltage));
    voltageRow->addStretch();

    QGroupBox *current = newGroup("GroupBoxMaxValI", QStringLiteral("Коефф. преобразования тока"), this);
    QStringList primaryCurrents;
    for (const char *a :
         {"1",   "5",   "50",   "60",   "75",   "100",  "150",  "200",  "250",  "300",  "400",  "500",
          "600", "750", "1000", "1500", "2000", "2500", "3000", "4000", "5000", "6000", "7500", "10000"})
        primaryCurrents << QString::fromLatin1(a);
    ComboBoxMaxValI = newRatioList("ComboBoxMaxValI", primaryCurrents, QStringLiteral("5"), current);
    ComboBoxMaxValI_ =
        newRatioList("ComboBoxMaxValI_", {QStringLiteral("1"), QStringLiteral("5")}, QStringLiteral("5"), current);
    auto *currentRow = new QHBoxLayout(current);
    currentRow->addWidget(ComboBoxMaxValI);
    currentRow->addWidget(new QLabel(QStringLiteral(", A"), current));
    currentRow->addWidget(new QLabel(QStringLiteral("/"), current));
    currentRow->addWidget(ComboBoxMaxValI_);
    currentRow->addWidget(new QLabel(QStringLiteral(", A"), current));
    currentRow->addStretch();

    BitBtnReadSchKp = new QPushButton(QStringLiteral("Прочитать  "), this);
    BitBtnReadSchKp->setObjectName(QStringLiteral("BitBtnReadSchKp"));
    BitBtnSaveSchKp = new QPushButton(QStringLiteral("Записать  "), this);
    BitBtnSaveSchKp->setObjectName(QStringLiteral("BitBtnSaveSchKp"));
    for (QPushButton *button : {BitBtnReadSchKp, BitBtnSaveSchKp})
        button->setMinimumSize(140, 32);
    for (QComboBox *list : {ComboBoxSetSch, ComboBoxCurrMeasure})
        list->setMinimumWidth(250);

    auto *grid = new QGridLayout(this);
    grid->addWidget(scheme, 0, 0);
    grid->addWidget(method, 1, 0);
    grid->addWidget(voltage, 0, 1);
    grid->addWidget(current, 1, 1);
    grid->addWidget(BitBtnReadSchKp, 0, 2, Qt::AlignVCenter);
    grid->addWidget(BitBtnSaveSchKp, 1, 2, Qt::AlignVCenter);
    grid->setColumnStretch(1, 1);

    tavro::MessageSink &messages = services_.messages;
    connect(BitBtnReadSchKp, &QPushButton::clicked, this, tavro::Guarded(messages, [this] { BitBtnReadSchKpClick(); }));
    connect(BitBtnSaveSchKp, &QPushButton::clicked, this, tavro::Guarded(messages, [this] { BitBtnSaveSchKpClick(); }));
    timerSaveMaxVal_.setInterval(kSaveTickMs);
    connect(&timerSaveMaxVal_, &tavro::Timer::timeout, this,
            tavro::Guarded(messages, [this] { TimerSaveMaxValTimer(); }));
    connect(timerSaveDone_, &tavro::Timer::timeout, this, tavro::Guarded(messages, [this] { TimerSaveDoneTimer(); }));
    schemeRead_.next = [this](const tavro::TInquiry &done) { return readStepAfter(done); };
    schemeRead_.afterFailure = EndIfFirstStepFails(services_.link, tavro::RequestTag::SchemeRead);
    // The user's choices only: the handlers that set these lists themselves must not run the rules.
    for (QComboBox *list : {ComboBoxSetSch, ComboBoxCurrMeasure})
        connect(list, &QComboBox::activated, this, tavro::Guarded(messages, [this] { ComboBoxSetSchChange(); }));
    new PrimaryFieldRule(ComboBoxMaxValU, messages, [this] { ComboBoxMaxValUChange(); });
    new PrimaryFieldRule(ComboBoxMaxValI, messages, [this] { ComboBoxMaxValIChange(); });

    // Start state: three-wire, measured current, the four-wire panel's tab the visible one.
    EnableSchKp(true);
    ComboBoxSetSch->setCurrentIndex(0);
    ComboBoxCurrMeasure->setCurrentIndex(0);
    if (pageControl2or3Elem_) {
        pageControl2or3Elem_->setTabVisible(pageControl2or3Elem_->indexOf(tabSheet3_), true);
        pageControl2or3Elem_->setTabVisible(pageControl2or3Elem_->indexOf(tabSheet4_), false);
    }
}

// ---- reading ----------------------------------------------------------------------------------

void SchemeRatiosArea::BitBtnReadSchKpClick()
{
    ComboBoxMaxValU->setEditText(QString());
    ComboBoxMaxValU_->setEditText(QString());
    const std::uint16_t slave = services_.settingsLogicalNumber();
    if (StartCycle(services_.link, schemeRead_,
                   tavro::ReadRequest(slave, tavro::reg::kScheme, 1, tavro::RequestTag::SchemeRead)))
        readSlave_ = slave; // the answer comes with a later event
}

// Each step at the runner's next tick, to the logical number the reading began with.
std::optional<tavro::CycleStep> SchemeRatiosArea::readStepAfter(const tavro::TInquiry &done) const
{
    switch (done.Tag) {
    case tavro::RequestTag::SchemeRead:
        return tavro::CycleStep{
            tavro::ReadRequest(readSlave_, tavro::reg::kCurrMethod, 1, tavro::RequestTag::CurrMethod)};
    case tavro::RequestTag::CurrMethod:
        return tavro::CycleStep{
            tavro::ReadRequest(readSlave_, tavro::reg::kTransformers, 8, tavro::RequestTag::RatioReread)};
    default:
        return std::nullopt; // the transformer values end the reading
    }
}

void SchemeRatiosArea::ShowScheme(const tavro::Response &answer)
{
    ThreeWire = tavro::RegToWord(answer.data(), 0) != 0;
    ComboBoxSetSch->setCurrentIndex(ThreeWire ? 0 : 1);
    FillRatedVoltages();
}

void SchemeRatiosArea::ShowCurrMethod(const tavro::Response &answer)
{
    const std::uint16_t w = tavro::RegToWord(answer.data(), 0);
    // A method the list does not know leaves it without a selection.
    ComboBoxCurrMeasure->setCurrentIndex(w < ComboBoxCurrMeasure->count() ? int(w) : -1);
    ApplyCurrentMethodRule();
}

void SchemeRatiosArea::ShowRatiosRead(const tavro::Response &answer)
{
    ShowRatios(answer);
    CalcNominalPower();
}

void SchemeRatiosArea::ShowRatios(const tavro::Response &answer)
{
    const tavro::RegisterData data = answer.data();
    bool noData = false; // no data reads as 0, which is what the fields then show
    UMax = tavro::RegToFloat(data, 0, noData);
    UMaxLine = UMax;
    ComboBoxMaxValU->setEditText(tavro::FixedText(double(UMax) * kInverse13, 0));
    USec = tavro::RegToFloat(data, 1, noData);
    ComboBoxMaxValU_->setEditText(tavro::FixedText(USec, 0));
    IMax = tavro::RegToFloat(data, 2, noData);
    ComboBoxMaxValI->setEditText(tavro::FixedText(double(IMax) * kInverse13, 1));
    ISec = tavro::RegToFloat(data, 3, noData);
    ComboBoxMaxValI_->setEditText(tavro::FixedText(ISec, 1));
}

void SchemeRatiosArea::CalcNominalPower()
{
    PPhaseMax = float(double(UMax) * double(IMax) * kInverse13);
    if (ThreeWire) {
        const float line = float(double(PPhaseMax) * kInverse13);
        PTotalMax = float(double(line) * kSqrt3 * 1.3);
    } else {
        PTotalMax = float(double(PPhaseMax) * 3);
    }
}

// ---- writing ----------------------------------------------------------------------------------

void SchemeRatiosArea::BitBtnSaveSchKpClick()
{
    services_.showStatus(QStringLiteral("  Запись схемы подключения"));
    showProgress(0);
    try {
        // Everything the seven steps send is checked before the first goes out: a list without a
        // selection or a ratio text that is not a number stops the write with nothing written.
        if (!ControlInfoCombo(ComboBoxSetSch, services_.messages) ||
            !ControlInfoCombo(ComboBoxCurrMeasure, services_.messages)) {
            stopSaveSequence();
            return;
        }
        // The ratios as typed: the primary values are not multiplied by 1.3.
        SaveValues values;
        values.scheme = std::uint16_t(ComboBoxSetSch->currentIndex()); // 0 three-wire, 1 four-wire
        values.method = std::uint16_t(ComboBoxCurrMeasure->currentIndex());
        values.uPrimary = tavro::TextToSingle(ComboBoxMaxValU->currentText());
        values.uSecondary = tavro::TextToSingle(ComboBoxMaxValU_->currentText());
        values.iPrimary = tavro::TextToSingle(ComboBoxMaxValI->currentText());
        values.iSecondary = tavro::TextToSingle(ComboBoxMaxValI_->currentText());
        saving_ = values;
        sendWrite06(tavro::reg::kScheme, saving_.scheme, tavro::RequestTag::SaveScheme);
    } catch (...) {
        stopSaveSequence();
        throw;
    }
}

// The steps send what the button checked, whatever the fields show by now.
void SchemeRatiosArea::TimerSaveMaxValTimer()
{
    timerSaveMaxVal_.stop();
    try {
        switch (SaveStep.value_or(tavro::RequestTag::Measure)) {
        case tavro::RequestTag::SaveCurrMethod:
            showProgress(10);
            sendWrite06(tavro::reg::kCurrMethod, saving_.method, tavro::RequestTag::SaveCurrMethod);
            break;
        case tavro::RequestTag::SaveRatio1:
            sendRatio(tavro::reg::kTransformers, tavro::RequestTag::SaveRatio1, saving_.uPrimary, 20,
                      QStringLiteral("  Запись значения напряжения трансформатора напряжения"));
            break;
        case tavro::RequestTag::SaveRatio2:
            sendRatio(tavro::reg::kTransformers + 4, tavro::RequestTag::SaveRatio2, saving_.uSecondary, 40,
                      QStringLiteral("  Запись значения входного напряжения"));
            break;
        case tavro::RequestTag::SaveRatio3:
            sendRatio(tavro::reg::kTransformers + 8, tavro::RequestTag::SaveRatio3, saving_.iPrimary, 60,
                      QStringLiteral("  Запись значения тока трансформатора тока"));
            break;
        case tavro::RequestTag::SaveRatio4:
            sendRatio(tavro::reg::kTransformers + 12, tavro::RequestTag::SaveRatio4, saving_.iSecondary, 80,
                      QStringLiteral("  Запись значение входного тока"));
            break;
        case tavro::RequestTag::SaveStore:
            showProgress(99);
            sendWrite06(tavro::reg::kStore, 0, tavro::RequestTag::SaveStore);
            break;
        default:
            break;
        }
    } catch (...) {
        stopSaveSequence();
        throw;
    }
}

void SchemeRatiosArea::SaveStepConfirmed(const tavro::Response &)
{
    using tavro::RequestTag;
    RequestTag next;
    switch (services_.link.SentTag()) {
    case RequestTag::SaveScheme:
        next = RequestTag::SaveCurrMethod;
        break;
    case RequestTag::SaveCurrMethod:
        next = RequestTag::SaveRatio1;
        break;
    case RequestTag::SaveRatio1:
        next = RequestTag::SaveRatio2;
        break;
    case RequestTag::SaveRatio2:
        next = RequestTag::SaveRatio3;
        break;
    case RequestTag::SaveRatio3:
        next = RequestTag::SaveRatio4;
        break;
    case RequestTag::SaveRatio4:
        next = RequestTag::SaveStore;
        break;
    default:
        return;
    }
    SaveStep = next;
    timerSaveMaxVal_.start();
}

void SchemeRatiosArea::SaveFinished(const tavro::Response &)
{
    timerSaveMaxVal_.stop();
    SaveStep.reset();
    if (services_.progress)
        services_.progress->setValue(100);
    timerSaveDone_->start();
}

void SchemeRatiosArea::TimerSaveDoneTimer()
{
    timerSaveDone_->stop();
    EnableSchKp(true);
    if (services_.progress)
        services_.progress->hide();
    services_.messages.inform(QStringLiteral("Информация записана "));
}

void SchemeRatiosArea::sendWrite06(std::uint16_t reg, std::uint16_t value, tavro::RequestTag tag)
{
    // The instrument stores these slowly.
    const tavro::TInquiry write = tavro::WithTimeout(
        tavro::WordWrite(services_.settingsLogicalNumber(), reg, value, tag), tavro::kLongAnswerTimeoutMs);
    if (!services_.link.send(write))
        stopSaveSequence();
}

void SchemeRatiosArea::sendRatio(std::uint16_t reg, tavro::RequestTag tag, float value, int progress,
                                 const QString &status)
{
    showProgress(progress);
    services_.showStatus(status);
    // The instrument's own form: the frame declares eight registers and carries one single.
    if (!services_.link.send(tavro::FloatWrite(services_.settingsLogicalNumber(), reg, value, tag, 8)))
        stopSaveSequence();
}

void SchemeRatiosArea::showProgress(int value)
{
    if (!services_.progress)
        return;
    services_.progress->setValue(value);
    services_.progress->show();
}

// A step that cannot be sent ends the sequence and gives the area back; the bar must not stay.
void SchemeRatiosArea::stopSaveSequence()
{
    timerSaveMaxVal_.stop();
    SaveStep.reset();
    if (services_.progress)
        services_.progress->hide();
    EnableSchKp(true);
}

// ---- helpers and edit rules -------------------------------------------------------------------

void SchemeRatiosArea::EnableSchKp(bool enabled)
{
    GroupBoxNetSchKp->setEnabled(enabled);
    BitBtnSaveSchKp->setEnabled(enabled);
    BitBtnReadSchKp->setEnabled(enabled);
}

bool SchemeRatiosArea::fourWireShown() const
{
    return ComboBoxSetSch->currentIndex() == 1;
}

void SchemeRatiosArea::ShowSchemePages()
{
    // Both numbers first: a text that holds none ends here, before the tabs or either text change.
    // What an answer shows is always a number here, "NAN" and "INF" included, so the cycles that
    // run this go on whatever the instrument sent. A blank text holds nothing read yet (a read that
    // got no answer leaves both blank).
    const QString primary = ComboBoxMaxValU->currentText();
    const QString secondary = ComboBoxMaxValU_->currentText();
    std::optional<double> x;
    std::optional<double> y;
    if (!isBlank(primary)) {
        const double v = tavro::StrToFloat(primary);
        x = v > kMaxPrimaryVoltage ? double(kMaxPrimaryVoltage) : v;
    }
    if (!isBlank(secondary))
        y = tavro::StrToFloat(secondary);

    if (pageControl2or3Elem_) {
        pageControl2or3Elem_->setTabVisible(pageControl2or3Elem_->indexOf(tabSheet3_), fourWireShown());
        pageControl2or3Elem_->setTabVisible(pageControl2or3Elem_->indexOf(tabSheet4_), !fourWireShown());
    }
    ComboBoxMaxValU->setEditText(tavro::SnapRatedVoltage(x.value_or(0), primary));
    // Against the primary as it shows now, snapped.
    ComboBoxMaxValU_->setEditText(y ? tavro::SnapRatedVoltage(*y, ComboBoxMaxValU->currentText())
                                    : tavro::DefaultRatedVoltage());
}

void SchemeRatiosArea::FillRatedVoltages()
{
    const QString text = ComboBoxMaxValU->currentText();
    ComboBoxMaxValU->clear();
    ComboBoxMaxValU->addItems(tavro::RatedVoltages());
    ComboBoxMaxValU->setEditText(text);
}

void SchemeRatiosArea::ComboBoxSetSchChange()
{
    // Both voltage texts through single precision before anything changes: a text that is not a
    // number (a blank one included) ends the change with its message, and the texts, the tabs and
    // the method list stay as they were.
    const float primary = tavro::TextToSingle(ComboBoxMaxValU->currentText());
    const float secondary = tavro::TextToSingle(ComboBoxMaxValU_->currentText());
    ComboBoxMaxValU->setEditText(tavro::GeneralText(primary));
    ComboBoxMaxValU_->setEditText(tavro::GeneralText(secondary));
    ShowSchemePages();
    ApplyCurrentMethodRule();
}

void SchemeRatiosArea::limitRatioText(QComboBox *box, float limit)
{
    const QString text = box->currentText();
    const QString limited = tavro::GeneralText(tavro::LimitedSingle(text, limit));
    if (limited != text) // rewriting the same text would only move the cursor
        box->setEditText(limited);
}

void SchemeRatiosArea::ComboBoxMaxValUChange()
{
    limitRatioText(ComboBoxMaxValU, kMaxPrimaryVoltage);
}

void SchemeRatiosArea::ComboBoxMaxValIChange()
{
    limitRatioText(ComboBoxMaxValI, kMaxPrimaryCurrent);
}

void SchemeRatiosArea::ApplyCurrentMethodRule()
{
    if (fourWireShown()) {
        ComboBoxCurrMeasure->setCurrentIndex(0);
        ComboBoxCurrMeasure->setEnabled(false);
    } else {
        ComboBoxCurrMeasure->setEnabled(true);
    }
}
