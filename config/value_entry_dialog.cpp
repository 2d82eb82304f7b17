#include "value_entry_dialog.h"

#include "focus_guard.h"
#include "guard.h"
#include "numbers.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPushButton>

ValueEntryDialog::ValueEntryDialog(tavro::MessageSink &messages, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      messages_(messages)
{
    setObjectName(QStringLiteral("Form2"));
    setWindowTitle(QStringLiteral("Введите значение"));
    setFixedSize(261, 61);

    auto *panel = new QFrame(this);
    panel->setObjectName(QStringLiteral("Panel1"));
    panel->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    panel->setGeometry(0, 0, 261, 61);

    EditImpValue = new QLineEdit(panel);
    EditImpValue->setObjectName(QStringLiteral("EditImpValue"));
    EditImpValue->setGeometry(16, 16, 129, 24);
    ButtonEnterVal = new QPushButton(QStringLiteral("Ввод"), panel);
    ButtonEnterVal->setObjectName(QStringLiteral("ButtonEnterVal"));
    ButtonEnterVal->setGeometry(164, 16, 75, 25);
    // Enter belongs to the edit alone: a default button would confirm a second time.
    ButtonEnterVal->setAutoDefault(false);
    // A click keeps the focus in the edit: leaving it would first turn an emptied text into "0",
    // and "Ввод" would then write a 0 the user never typed.
    ButtonEnterVal->setFocusPolicy(Qt::NoFocus);
    ButtonEnterVal->setDefault(false);

    connect(ButtonEnterVal, &QPushButton::clicked, this, tavro::Guarded(messages_, [this] { ButtonEnterValClick(); }));
    connect(EditImpValue, &QLineEdit::textChanged, this, tavro::Guarded(messages_, [this] { EditImpValueChange(); }));
    OnFocusChange(
        EditImpValue, messages_, [this] { EditImpValueEnter(); }, [this] { EditImpValueExit(); });
    EditImpValue->installEventFilter(this);
}

namespace {

// True when window is owner or one of the windows brought up above it.
bool WindowOf(const QWidget *window, const QWidget *owner)
{
    for (; window; window = window->parentWidget())
        if (window == owner)
            return true;
    return false;
}

} // namespace

bool ValueEntryDialog::event(QEvent *e)
{
    switch (e->type()) {
    case QEvent::Show:
        boxAbove_ = false;
        break;
    case QEvent::WindowDeactivate: {
        // A message box over the dialog (its own conversion error, a message of the link) takes
        // the activation; the user has not switched away, and what was typed stays.
        const QWidget *now = QApplication::activeWindow();
        boxAbove_ = now != this && WindowOf(now, this);
        break;
    }
    case QEvent::WindowActivate:
        if (boxAbove_)
            boxAbove_ = false;
        else
            tavro::RunGuarded(messages_, [this] { FormActivate(); });
        break;
    default:
        break;
    }
    return QDialog::event(e);
}

bool ValueEntryDialog::eventFilter(QObject *watched, QEvent *e)
{
    if (watched == EditImpValue && e->type() == QEvent::KeyPress)
        return EditImpValueKeyPress(static_cast<QKeyEvent *>(e)->key());
    return QDialog::eventFilter(watched, e);
}

void ValueEntryDialog::keyPressEvent(QKeyEvent *e)
{
    // Escape leaves through close, so the main window is given back as with the close box.
    if (e->key() == Qt::Key_Escape) {
        close();
        return;
    }
    if (e->key() == Qt::Key_Return || e->key() == Qt::Key_Enter)
        return;
    QDialog::keyPressEvent(e);
}

void ValueEntryDialog::closeEvent(QCloseEvent *e)
{
    FormClose();
    QDialog::closeEvent(e);
}

void ValueEntryDialog::FormActivate()
{
    if (sourceText)
        EditImpValue->setText(sourceText());
}

void ValueEntryDialog::FormClose()
{
    if (closed)
        closed();
}

void ValueEntryDialog::EditImpValueEnter()
{
    savedText_ = EditImpValue->text();
}

void ValueEntryDialog::EditImpValueChange()
{
    if (restoring_)
        return;
    const QString text = EditImpValue->text();
    if (text.isEmpty() || tavro::ParseFloat(text).has_value())
        return;
    restoring_ = true;
    EditImpValue->setText(savedText_);
    restoring_ = false;
}

void ValueEntryDialog::EditImpValueExit()
{
    if (!tavro::ParseFloat(EditImpValue->text()).has_value())
        EditImpValue->setText(QStringLiteral("0"));
}

bool ValueEntryDialog::EditImpValueKeyPress(int key)
{
    if (key != Qt::Key_Return && key != Qt::Key_Enter)
        return false;
    tavro::RunGuarded(messages_, [this] { ButtonEnterValClick(); });
    return true;
}

void ValueEntryDialog::ButtonEnterValClick()
{
    savedText_ = EditImpValue->text();
    // A text that is no number, or none a single can hold, is reported and nothing is written.
    const float value = tavro::TextToSingle(savedText_);
    if (confirmed)
        confirmed(value);
}
