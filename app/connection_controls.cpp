#include "connection_controls.h"

#include "app_settings.h"
#include "connection_strip.h"
#include "guard.h"
#include "numbers.h"
#include "port_resolver.h"
#include "serial_port.h"
#include "timer.h"

#include <QComboBox>
#include <QLineEdit>
#include <QSignalBlocker>

using namespace tavro;

namespace {
constexpr int kPortCount = 16;
constexpr int kFallbackSpeedIndex = 3;
const QString kPortReadError = QStringLiteral("Ошибка при чтении номера порта: COM ");
const QString kSpeedReadError = QStringLiteral("Ошибка при чтении скорости порта: COM ");
const QString kParityReadError = QStringLiteral("Ошибка при чтении паритета порта: COM ");

} // namespace

ConnectionControls::ConnectionControls(AppSettings &settings, SerialPort &port, MessageSink &messages,
                                       const PortResolver *resolver, QObject *parent)
    : QObject(parent), settings_(settings), port_(port), messages_(messages), resolver_(resolver)
{
}

void ConnectionControls::addPage(const Page::ConnectionFields &page)
{
    // Every selector of a kind shows the same choice, so a late one copies one already there: a
    // fixed-speed port selector the last port its kind loaded, any other the first page's. The
    // copies are made before the fields are connected, so they count as no one's choice.
    if (QComboBox *box = page.port) {
        const bool fixedSpeed = page.onEntry == Page::ConnectionFields::OnEntry::LoadPortNumber;
        const QComboBox *model = w_.ports.isEmpty() ? nullptr : w_.ports.first();
        if (fixedSpeed && !w_.fixedSpeedPorts.isEmpty())
            model = w_.fixedSpeedPorts.last();
        if (box->count() == 0)
            for (int n = 1; n <= kPortCount; ++n)
                box->addItem(QStringLiteral("Comm%1").arg(n), n);
        if (auto *selector = qobject_cast<PortSelector *>(box))
            connect(selector, &PortSelector::aboutToOpen, this, [this, box] { showPortDevices(box); });
        if (model)
            box->setCurrentIndex(model->currentIndex());
        w_.ports << box;
        if (fixedSpeed)
            w_.fixedSpeedPorts << box;
        const bool fallsBack = page.portFallsBackToFirst;
        connect(box, &QComboBox::activated, this,
                Guarded(messages_, [this, box, fallsBack] { ComboBoxPortChange(box, fallsBack); }));
    }
    if (QComboBox *box = page.speed) {
        if (box->count() == 0)
            for (int speed : SpeedTable())
                box->addItem(QString::number(speed), speed);
        if (!w_.speeds.isEmpty())
            box->setCurrentIndex(w_.speeds.first()->currentIndex());
        w_.speeds << box;
        connect(box, &QComboBox::activated, this, Guarded(messages_, [this, box] { ComboBoxBaudChange(box); }));
    }
    if (QLineEdit *edit = page.logicalNumber) {
        if (!w_.logicalNumbers.isEmpty())
            edit->setText(w_.logicalNumbers.first()->text());
        w_.logicalNumbers << edit;
        connect(edit, &QLineEdit::textChanged, this, Guarded(messages_, [this, edit] { LogicalNumberChange(edit); }));
    }
    // A number the instrument reports re-checks the first page's field, as it always has.
    if (page.reportedLogicalNumber)
        connect(page.reportedLogicalNumber, &QLineEdit::textChanged, this, Guarded(messages_, [this] {
                    if (!w_.logicalNumbers.isEmpty())
                        LogicalNumberChange(w_.logicalNumbers.first());
                }));
}

bool ConnectionControls::pageEntered(const Page::ConnectionFields &page)
{
    channelPageActive = page.leaveOnPortFailure;
    switch (page.onEntry) {
    case Page::ConnectionFields::OnEntry::LoadAll:
        return LoadPortSettings();
    case Page::ConnectionFields::OnEntry::LoadPortNumber:
        return LoadPortNumber();
    case Page::ConnectionFields::OnEntry::Nothing:
        break;
    }
    return true;
}

void ConnectionControls::followLogicalNumber(const QString &text)
{
    if (!w_.logicalNumbers.isEmpty())
        w_.logicalNumbers.first()->setText(text);
}

void ConnectionControls::followPortSpeed(int position)
{
    if (w_.speeds.isEmpty())
        return;
    w_.speeds.first()->setCurrentIndex(position);
    ComboBoxBaudChange(w_.speeds.first());
}

const QList<int> &ConnectionControls::SpeedTable()
{
    static const QList<int> table{1200, 2400, 4800, 9600, 19200, 38400};
    return table;
}

int ConnectionControls::BaudIndex(int speed)
{
    const int i = int(SpeedTable().indexOf(speed));
    return i < 0 ? kFallbackSpeedIndex : i;
}

// Each port's tooltip names the device it stands for now. The system's devices are looked at when
// the list opens (a look takes milliseconds, and an adapter may have been plugged in since).
void ConnectionControls::showPortDevices(QComboBox *box)
{
    if (!resolver_)
        return;
    const QStringList devices = resolver_->describeAll();
    for (int i = 0; i < box->count() && i < devices.size(); ++i)
        box->setItemData(i, devices[i], Qt::ToolTipRole);
}

void ConnectionControls::selectPortEverywhere(int index)
{
    for (QComboBox *box : w_.ports) {
        const QSignalBlocker quiet(box); // a selection made here is not the user's choice
        box->setCurrentIndex(index);
    }
}

void ConnectionControls::selectSpeedEverywhere(int index)
{
    for (QComboBox *box : w_.speeds) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(index);
    }
}

void ConnectionControls::showPortFailure(const QString &firstLine, const PortError &error)
{
    messages_.show(error.withCause(firstLine + QString::number(port_.portNumber())));
}

bool ConnectionControls::setUpPort(const QString &failureText, const std::function<void()> &step)
{
    try {
        step();
        return true;
    } catch (const PortError &e) {
        // The information channel page is left first: no port message stands over it.
        if (channelPageActive && leaveChannelPage_)
            leaveChannelPage_();
        showPortFailure(failureText, e);
        return false;
    }
}

void ConnectionControls::setCharacterFormat()
{
    port_.setDataBits(8);
    port_.setStopBits(1);
}

bool ConnectionControls::readPortNumber()
{
    const int number = settings_.port();
    if (number >= 1 && number <= kPortCount)
        return setUpPort(kPortReadError, [&] { port_.setPortNumber(number); });
    // A number out of range is not tried: it is reported as such and the first port is taken.
    messages_.show(QStringLiteral("Ошибочный номер порта: COM ") + QString::number(number));
    const bool ok = setUpPort(kPortReadError, [&] { port_.setPortNumber(1); });
    settings_.setPort(1);
    return ok;
}

bool ConnectionControls::LoadPortSettings()
{
    // Each step that fails shows its own message and the others still run; a port that failed is
    // closed, so the steps after it only keep their values and do not report the same device again.
    bool ok = readPortNumber();
    selectPortEverywhere(port_.portNumber() - 1);

    int speed = settings_.speed();
    if (speed < 600 || speed > 38400) {
        messages_.show(QStringLiteral("Ошибочная скорость порта: ") + QString::number(speed));
        speed = 9600; // the file keeps what it holds
    }
    ok &= setUpPort(kSpeedReadError, [&] { port_.setBaudRate(speed); });
    selectSpeedEverywhere(BaudIndex(speed));

    int parity = settings_.parity();
    if (parity < 0 || parity > 2) {
        messages_.show(QStringLiteral("Ошибка в задании контроля четности порта: ") + QString::number(parity));
        parity = 0;
    }
    ok &= setUpPort(kParityReadError, [&] { port_.setParity(static_cast<Parity>(parity)); });
    // The character format goes with the parity, and so does a device's refusal of it.
    ok &= setUpPort(kParityReadError, [this] { setCharacterFormat(); });
    return ok;
}

bool ConnectionControls::LoadPortNumber()
{
    bool ok = readPortNumber();
    for (QComboBox *box : w_.fixedSpeedPorts) {
        const QSignalBlocker quiet(box);
        box->setCurrentIndex(port_.portNumber() - 1);
    }
    ok &= setUpPort(kSpeedReadError, [this] { port_.setBaudRate(9600); });
    ok &= setUpPort(kParityReadError, [this] {
        port_.setParity(Parity::None);
        setCharacterFormat();
    });
    return ok;
}

void ConnectionControls::ComboBoxPortChange(QComboBox *box, bool fallsBackToFirst)
{
    int index = box->currentIndex();
    if (index < 0)
        return;
    if (index >= kPortCount) {
        messages_.show(QStringLiteral("Ошибка при изменении номера порта: COM ") + QString::number(index + 1));
        selectPortEverywhere(0);
        index = 0;
    }
    try {
        port_.setPortNumber(index + 1);
    } catch (const PortError &e) {
        showPortFailure(kPortReadError, e);
        if (!fallsBackToFirst)
            return; // the other selectors and the file keep the port that was in use
        index = 0;
        try {
            port_.setPortNumber(1);
        } catch (const PortError &first) {
            showPortFailure(kPortReadError, first);
        }
    }
    selectPortEverywhere(index);
    settings_.setPort(port_.portNumber());
}

void ConnectionControls::ComboBoxBaudChange(QComboBox *box)
{
    int speed = StrToIntDef(box->currentText(), 9600);
    if (speed < 1200 || speed > 38400) {
        messages_.show(QStringLiteral("Ошибочная скорость порта: ") + QString::number(speed));
        speed = 9600;
    }
    settings_.setSpeed(speed);
    selectSpeedEverywhere(BaudIndex(speed));
    try {
        port_.setBaudRate(speed);
    } catch (const PortError &e) {
        showPortFailure(kSpeedReadError, e); // the choice is kept; the port reports it again when used
    }
}

void ConnectionControls::ControlInfoEdit(QLineEdit *edit)
{
    if (edit->text().isEmpty())
        return;
    const std::optional<int> number = ParseInt(edit->text());
    if (!number) {
        edit->clear();
        return;
    }
    if (*number < 1 || *number > 247) {
        messages_.show(QStringLiteral("Логический номер должен \rнаходиться в пределах \rот 1 до 247 "));
        edit->clear();
        edit->setFocus();
    }
}

void ConnectionControls::LogicalNumberChange(QLineEdit *changed)
{
    ControlInfoEdit(changed);
    // Setting a field to the text it already has raises no change, so the copying ends.
    for (QLineEdit *other : w_.logicalNumbers)
        if (other != changed)
            other->setText(changed->text());
}
