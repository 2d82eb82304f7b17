// A tab widget whose sheets keep their size: the size is the one the tab widget gives, and a sheet
// that lays itself out again no longer repaints the whole tab widget.
#include "laid_out_size.h"

#include <QLabel>
#include <QPaintEvent>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

namespace {

// What a widget repainted, as one region.
class PaintedRegion : public QObject {
public:
    QRegion painted;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            painted += static_cast<QPaintEvent *>(event)->region();
        return false;
    }
};

} // namespace

class TestLaidOutSize : public QObject {
    Q_OBJECT
private slots:
    void sheetsKeepTheSizeTheTabWidgetGives()
    {
        QTabWidget tabs;
        auto *sheet = new QWidget;
        auto *count = new QLabel(QStringLiteral("1"));
        (new QVBoxLayout(sheet))->addWidget(count);
        tabs.addTab(sheet, QStringLiteral("Опрос"));
        tabs.addTab(new QWidget, QStringLiteral("Настройка"));
        KeepTabsSteady(&tabs);
        auto *stack = tabs.findChild<QStackedWidget *>(QString(), Qt::FindDirectChildrenOnly);
        QVERIFY(stack);

        // Shown before the window has its final size, the stack is not pinned yet.
        tabs.resize(300, 200);
        QCoreApplication::sendEvent(stack, new QShowEvent);
        QVERIFY(stack->minimumSize() != stack->maximumSize());

        tabs.resize(400, 300);
        tabs.show();
        QVERIFY(QTest::qWaitForWindowExposed(&tabs));
        QTRY_VERIFY(stack->minimumSize() == stack->maximumSize());
        QVERIFY2(tabs.rect().contains(stack->geometry()), "the sheets lie inside the tab widget");
        QVERIFY(stack->width() > 350 && stack->height() > 200);

        // Texts that grow make the sheet lay itself out again: the tab widget repaints what lies
        // behind the label, not all it holds.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents(); // the pin itself lays the tab widget out once
        PaintedRegion behind;
        tabs.installEventFilter(&behind);
        for (const char *text : {"12", "1234", "123456"}) {
            count->setText(QString::fromLatin1(text));
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
        QVERIFY(!behind.painted.isEmpty());
        const QRect label(count->mapTo(&tabs, QPoint()), count->size());
        QVERIFY2(label.contains(behind.painted.boundingRect()), "the whole tab widget was repainted");
    }
};

QTEST_MAIN(TestLaidOutSize)
#include "tst_laid_out_size.moc"
