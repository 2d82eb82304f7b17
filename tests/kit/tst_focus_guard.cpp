// The focus guard of the guarded fields: which focus changes are the user's moves between
// controls, the return from a message box or a popup, the first field of a window being shown,
// and the focus changes Qt itself makes when another window is activated.
#include "fakes.h"
#include "focus_guard.h"
#include "numbers.h"

#include <QApplication>
#include <QFocusEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// A window with two controls, the first of them guarded; counts what its guard ran.
struct Watched {
    RecordingMessages messages;
    QWidget window;
    QLineEdit *field = new QLineEdit(&window);
    QPushButton *other = new QPushButton(QStringLiteral("Запись"), &window);
    int entered = 0;
    int left = 0;

    Watched()
    {
        auto *layout = new QVBoxLayout(&window);
        layout->addWidget(field);
        layout->addWidget(other);
        OnFocusChange(
            field, messages, [this] { ++entered; }, [this] { ++left; });
    }
    void focus(QEvent::Type type, Qt::FocusReason reason)
    {
        QFocusEvent event(type, reason);
        QCoreApplication::sendEvent(field, &event);
    }
};

// The window system's own activation, as the platform delivers it: no clock involved.
void activate(QWidget *window)
{
    window->activateWindow();
    QCoreApplication::processEvents();
}

} // namespace

class TestFocusGuard : public QObject {
    Q_OBJECT
private slots:
    void focusChanges_data()
    {
        QTest::addColumn<Qt::FocusReason>("reason");
        QTest::addColumn<bool>("move");
        QTest::newRow("mouse") << Qt::MouseFocusReason << true;
        QTest::newRow("Tab") << Qt::TabFocusReason << true;
        QTest::newRow("Shift+Tab") << Qt::BacktabFocusReason << true;
        QTest::newRow("shortcut") << Qt::ShortcutFocusReason << true;
        QTest::newRow("the program") << Qt::OtherFocusReason << true;
        QTest::newRow("another window") << Qt::ActiveWindowFocusReason << false;
        QTest::newRow("a popup") << Qt::PopupFocusReason << false;
        QTest::newRow("a menu bar") << Qt::MenuBarFocusReason << false;
    }
    // The user in the field; the focus goes away and comes back for the same reason.
    void focusChanges()
    {
        QFETCH(Qt::FocusReason, reason);
        QFETCH(bool, move);
        QCOMPARE(IsMoveBetweenControls(reason), move);
        Watched w;
        w.focus(QEvent::FocusIn, Qt::TabFocusReason);
        QCOMPARE(w.entered, 1);

        w.focus(QEvent::FocusOut, reason);
        QCOMPARE(w.left, move ? 1 : 0);
        w.focus(QEvent::FocusIn, reason);
        QCOMPARE(w.entered, move ? 2 : 1);
        QVERIFY(w.messages.shown.isEmpty());
    }

    // A window shown puts the focus in its first field by activating: the user is now in it.
    void activationIntoAFieldNotEnteredIsAnEntry()
    {
        Watched w;
        w.focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCOMPARE(w.entered, 1);
        w.focus(QEvent::FocusOut, Qt::ActiveWindowFocusReason); // a message box
        w.focus(QEvent::FocusIn, Qt::ActiveWindowFocusReason);
        QCOMPARE(w.entered, 1);
        QCOMPARE(w.left, 0);
    }

    // A window closed by the program with the user in its field, shown again: entered afresh.
    void hiddenByTheProgramStartsAfresh()
    {
        Watched w;
        QWidget main; // the window that is active while the other is closed
        main.show();
        w.window.show();
        activate(&w.window);
        w.field->setFocus(Qt::TabFocusReason);
        QCOMPARE(w.entered, 1);
        w.window.hide();
        activate(&main);
        QCOMPARE(w.left, 0); // closing is not leaving for another control

        w.window.show();
        activate(&w.window);
        QVERIFY(w.field->hasFocus());
        QCOMPARE(w.entered, 2);
        QCOMPARE(w.left, 0);
    }

    void errorsAreShownAndTheProgramGoesOn()
    {
        RecordingMessages messages;
        QLineEdit field;
        OnFocusChange(
            &field, messages, [] { StrToInt(QStringLiteral("x")); }, [] { StrToInt(QStringLiteral("y")); });
        QFocusEvent in(QEvent::FocusIn, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(&field, &in);
        QFocusEvent out(QEvent::FocusOut, Qt::MouseFocusReason);
        QCoreApplication::sendEvent(&field, &out);
        QCOMPARE(messages.shown.size(), 2);
        QVERIFY(messages.shown[0].contains(QStringLiteral("'x'")));
        QVERIFY(messages.shown[1].contains(QStringLiteral("'y'")));
    }

    // Qt's own focus changes: another window of the program activated and given back is no move;
    // a click on the other control is one.
    void realFocusChanges()
    {
        Watched w;
        w.window.show();
        activate(&w.window);
        QVERIFY(w.window.isActiveWindow());
        w.field->setFocus(Qt::MouseFocusReason);
        QCOMPARE(w.entered, 1);

        QWidget box; // stands for a message box
        box.show();
        activate(&box);
        QVERIFY(box.isActiveWindow());
        activate(&w.window);
        QVERIFY(w.field->hasFocus());
        QCOMPARE(w.left, 0);
        QCOMPARE(w.entered, 1);

        QTest::mouseClick(w.other, Qt::LeftButton);
        QVERIFY(w.other->hasFocus());
        QCOMPARE(w.left, 1);
    }
};

QTEST_MAIN(TestFocusGuard)
#include "tst_focus_guard.moc"
