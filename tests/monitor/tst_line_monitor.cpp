// The traffic monitor: its ring of rows, the gap column, pause, clear, copy and save, and the window
// that listens to the link only while it is open.
#include "frame_util.h"
#include "line_model.h"
#include "line_monitor.h"
#include "window_rig.h"

#include <QClipboard>
#include <QDateTime>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTableView>
#include <QToolButton>
#include <QtTest>

using namespace tavro;
using namespace tavro::test;

namespace {

// The menu item's caption, also the monitor's window title and the name open() looks the tool up
// by.
const QString kTool = QStringLiteral("Монитор обмена");
// These two texts are what the decoder makes of the read and the answer that poll() puts on the
// line.
const QString kReadText = QStringLiteral("Чтение, ф. 3, прибор 1: регистр 0 (0x0000), 62 регистра");
const QString kAnswerText = QStringLiteral("Ответ, ф. 3, прибор 1: 124 байта данных");

// The default bytes are the read request poll() sends, so by default the row reads as kReadText.
LineEvent sent(qint64 wallMs, const QByteArray &bytes = QByteArray::fromHex("01030000003ec41a"))
{
    LineEvent e;
    e.kind = LineEvent::Kind::Sent;
    e.wallMs = wallMs;
    e.bytes = bytes;
    return e;
}

// Packs i into four bytes, high first, so the bytes column names the event a row came from: 5
// shows as 00 00 00 05 and 100004 as 00 01 86 A4.
QByteArray numbered(int i)
{
    return bytes({(i >> 24) & 0xFF, (i >> 16) & 0xFF, (i >> 8) & 0xFF, i & 0xFF});
}

// The role argument lets the same helper read roles other than the shown text.
QString cell(const QAbstractItemModel &model, int row, int column, int role = Qt::DisplayRole)
{
    return model.data(model.index(row, column), role).toString();
}

// Whether anything listens to the link's line events: the link builds none while nothing does.
struct SignalPeek : QObject {
    using QObject::isSignalConnected;
};
// isSignalConnected is protected in QObject; the using declaration makes it reachable through
// SignalPeek, and the member pointer it yields still names QObject's method, so it can be called
// on the Link itself without deriving from Link.
bool linkTapped(Link &link)
{
    const auto connected = &SignalPeek::isSignalConnected;
    return (link.*connected)(QMetaMethod::fromSignal(&Link::lineEvent));
}

// Searches the Service menu by caption; null when no item has it.
QAction *menuAction(MainWindow &window, const QString &caption)
{
    for (QAction *action : window.ServiceMenu->actions())
        if (action->text() == caption)
            return action;
    return nullptr;
}

struct MonitorRig : WindowRig {
    // Opens the monitor as a user would; null if the menu item is missing or the tool found under
    // the caption is not a LineMonitor.
    LineMonitor *open()
    {
        QAction *action = menuAction(*window, kTool);
        if (!action)
            return nullptr;
        action->trigger();
        return qobject_cast<LineMonitor *>(window->tool(kTool));
    }
    // One read of the measured values and its answer, 37 ms later.
    void poll()
    {
        TS_Tavro()->BitBtnStart->click();
        clock.advance(37);
        port.receive(readAnswer(1, QByteArray(124, '\0')));
    }
    // Fires the monitor's flush timer; the tests expect false whenever nothing was recorded since
    // the last flush, and true when rows were waiting.
    bool flush() { return timer("TimerMonitorFlush")->fire(); }
};

} // namespace

class TestLineMonitor : public QObject {
    Q_OBJECT
private slots:
    // Both rows push 100,005 numbered events into a ring of 100,000; they differ in whether the
    // overflow comes before the first flush or after it.
    void ringKeepsTheNewestRows_data()
    {
        QTest::addColumn<int>("firstBatch");
        QTest::addColumn<int>("removed");
        QTest::newRow("all in one flush") << 100'005 << 0;
        QTest::newRow("a full table, then five more") << 100'000 << 5;
    }
    // When all events come in one flush, the five oldest are dropped before the view sees them, so
    // no rowsRemoved is sent; with a full table first, the five are removed in a single signal.
    void ringKeepsTheNewestRows()
    {
        QFETCH(int, firstBatch);
        LineModel model;
        QCOMPARE(LineModel::kCapacity, 100'000);
        for (int i = 0; i < firstBatch; ++i)
            model.append(sent(i, numbered(i)));
        model.flush();
        QSignalSpy removals(&model, &QAbstractItemModel::rowsRemoved);
        for (int i = firstBatch; i < 100'005; ++i)
            model.append(sent(i, numbered(i)));
        const LineModel::Flushed done = model.flush();
        QTEST(done.removed, "removed");
        QCOMPARE(removals.size(), done.removed ? 1 : 0);
        QCOMPARE(model.rowCount(), 100'000);
        QCOMPARE(cell(model, 0, LineModel::Bytes), QStringLiteral("00 00 00 05")); // the sixth pushed
        QCOMPARE(cell(model, 99'999, LineModel::Bytes), QStringLiteral("00 01 86 A4"));
        // Row 0 holds event 5, and its gap is 5 − 4 = 1 ms: event 4, though dropped, still set the
        // time the gap is measured from.
        QCOMPARE(cell(model, 0, LineModel::Gap), QStringLiteral("1"));
    }

    // Only the first kKeptBytes bytes of the 4096 are shown, each as one "55" with a space
    // between, followed by the full length, while the text still counts all 4096.
    void longBurstKeepsItsStartAndLength()
    {
        LineModel model;
        LineEvent noise;
        noise.kind = LineEvent::Kind::CrcError;
        noise.bytes = QByteArray(4096, '\x55');
        model.append(noise);
        model.flush();
        const QString shown = cell(model, 0, LineModel::Bytes);
        QCOMPARE(shown.count(QStringLiteral("55")), LineModel::kKeptBytes);
        QVERIFY(shown.endsWith(QStringLiteral("… (всего 4096 байт)")));
        QCOMPARE(cell(model, 0, LineModel::Text), QStringLiteral("Ошибка CRC: 4096 байт"));
    }

    void timeAndGapColumns()
    {
        LineModel model;
        // t0 is built in local time, the time the Time column shows.
        const qint64 t0 = QDateTime(QDate(2024, 3, 1), QTime(13, 5, 7, 42)).toMSecsSinceEpoch();
        // The two events at the same millisecond give a gap of 0, not an empty cell.
        for (qint64 at : {t0, t0 + 12, t0 + 12, t0 + 1000})
            model.append(sent(at));
        model.breakGap(); // nothing was recorded for a while
        model.append(sent(t0 + 5000));
        model.flush();
        model.clear(); // the line was still watched: the next row's gap is known
        model.append(sent(t0 + 5300));
        model.flush();
        // After the clear the table holds only the new row, yet its gap is measured from the last
        // event before the clear: 5300 − 5000 = 300; its time is t0 plus 5.3 s, 13:05:12.342.
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(cell(model, 0, LineModel::Gap), QStringLiteral("300"));
        QCOMPARE(cell(model, 0, LineModel::Time), QStringLiteral("13:05:12.342"));

        // Without the clear, the first row has nothing before it and the row after breakGap has
        // its gap dropped, so both cells are empty; the others are 12, 0 and 1000 − 12 = 988.
        LineModel fresh;
        for (qint64 at : {t0, t0 + 12, t0 + 12, t0 + 1000})
            fresh.append(sent(at));
        fresh.breakGap();
        fresh.append(sent(t0 + 5000));
        fresh.flush();
        QStringList gaps, times;
        for (int r = 0; r < fresh.rowCount(); ++r) {
            gaps << cell(fresh, r, LineModel::Gap);
            times << cell(fresh, r, LineModel::Time);
        }
        QCOMPARE(gaps, (QStringList{"", "12", "0", "988", ""}));
        QCOMPARE(times, (QStringList{"13:05:07.042", "13:05:07.054", "13:05:07.054", "13:05:08.042", "13:05:12.042"}));
    }

    // Error rows take a light reddish background and dark reddish text in every column; normal
    // rows give no colour at all, leaving it to the style.
    void errorRowsAreColoured()
    {
        LineModel model;
        model.append(sent(0));
        LineEvent missing;
        missing.kind = LineEvent::Kind::TimedOut;
        model.append(missing);
        model.flush();
        for (int column = 0; column < LineModel::ColumnCount; ++column) {
            QVERIFY(!model.data(model.index(0, column), Qt::BackgroundRole).isValid()); // the skin's own colours
            QVERIFY(!model.data(model.index(0, column), Qt::ForegroundRole).isValid());
            const auto background = model.data(model.index(1, column), Qt::BackgroundRole).value<QBrush>().color();
            const auto text = model.data(model.index(1, column), Qt::ForegroundRole).value<QBrush>().color();
            QVERIFY(background.red() > background.green() && background.lightnessF() > 0.8);
            QVERIFY(text.red() > text.green() && text.lightnessF() < 0.35);
        }
    }

    // The link is tapped only while the window is open: closing disconnects it, so a poll then
    // records nothing, and opening again reuses the same window and reconnects.
    void openingFromTheMenuListens()
    {
        MonitorRig rig;
        QVERIFY(rig.window->ServiceButton->isVisibleTo(rig.window.get()));
        QVERIFY(!linkTapped(rig.link()));
        LineMonitor *monitor = rig.open();
        QVERIFY(monitor);
        QVERIFY(monitor->isVisible());
        QVERIFY(monitor->isWindow());
        QCOMPARE(monitor->windowTitle(), kTool);
        QVERIFY(linkTapped(rig.link()));

        monitor->close();
        QVERIFY(!linkTapped(rig.link()));
        rig.poll();
        QVERIFY(!rig.flush());
        QCOMPARE(monitor->model()->rowCount(), 0);

        QCOMPARE(rig.open(), monitor); // kept, not built again
        QVERIFY(linkTapped(rig.link()));
    }

    // Rows wait in the model until the flush timer fires; after the flush the timer stays stopped,
    // as nothing more is pending.
    void pollShowsItsTwoRows()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.poll();
        QCOMPARE(monitor->model()->rowCount(), 0); // not before the flush
        QVERIFY(rig.flush());
        const LineModel &model = *monitor->model();
        QCOMPARE(model.rowCount(), 2);
        QCOMPARE(cell(model, 0, LineModel::Direction), QStringLiteral("→"));
        QCOMPARE(cell(model, 0, LineModel::Bytes), QStringLiteral("01 03 00 00 00 3E C4 1A"));
        QCOMPARE(cell(model, 0, LineModel::Text), kReadText);
        QCOMPARE(cell(model, 0, LineModel::Gap), QString()); // nothing before it was recorded
        QCOMPARE(cell(model, 1, LineModel::Direction), QStringLiteral("←"));
        QCOMPARE(cell(model, 1, LineModel::Text), kAnswerText);
        // 37 ms is the clock advance poll() makes between the read and its answer.
        QCOMPARE(cell(model, 1, LineModel::Gap), QStringLiteral("37"));
        QCOMPARE(cell(model, 1, LineModel::Time),
                 QDateTime::fromMSecsSinceEpoch(rig.clock.now).toString(QStringLiteral("hh:mm:ss.zzz")));
        QCOMPARE(monitor->LabelRows->text(), QStringLiteral("Строк: 2"));
        QVERIFY(!rig.timer("TimerMonitorFlush")->isActive());
    }

    // An answer of another instrument during the read is shown as a row of its own, marked, and the
    // read's own answer after it.
    void strayAnswerShowsAsAnErrorRow()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.TS_Tavro()->BitBtnStart->click();
        rig.port.receive(readAnswer(7, QByteArray(124, '\0')));
        rig.port.receive(readAnswer(1, QByteArray(124, '\0')));
        QVERIFY(rig.flush());
        const LineModel &model = *monitor->model();
        QCOMPARE(model.rowCount(), 3);
        QCOMPARE(cell(model, 1, LineModel::Direction), QStringLiteral("←"));
        QCOMPARE(cell(model, 1, LineModel::Text),
                 QStringLiteral("Чужой ответ, не принят: ответ, ф. 3, прибор 7: 124 байта данных"));
        QVERIFY(model.data(model.index(1, LineModel::Text), Qt::BackgroundRole).isValid());
        QCOMPARE(cell(model, 2, LineModel::Text), kAnswerText);
        QVERIFY(!model.data(model.index(2, LineModel::Text), Qt::BackgroundRole).isValid());
        // The stray answer is also counted once in the link's statistics.
        QCOMPARE(rig.link().statistics().CntStray, 1u);
    }

    // Pausing shows the pending rows at once and disconnects from the link, so a poll while paused
    // leaves nothing to flush; resuming reconnects, and the first new row has no gap because the
    // events in between were never seen.
    void pauseRecordsNothing()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.poll();
        monitor->ButtonPause->click();
        QCOMPARE(monitor->ButtonPause->text(), QStringLiteral("Продолжить"));
        QCOMPARE(monitor->model()->rowCount(), 2); // what came before is shown at once
        QVERIFY(!linkTapped(rig.link()));
        rig.clock.advance(500);
        rig.poll();
        QVERIFY(!rig.flush());
        QCOMPARE(monitor->model()->rowCount(), 2);

        monitor->ButtonPause->click();
        QCOMPARE(monitor->ButtonPause->text(), QStringLiteral("Пауза"));
        QVERIFY(linkTapped(rig.link()));
        rig.clock.advance(500);
        rig.poll();
        QVERIFY(rig.flush());
        QCOMPARE(monitor->model()->rowCount(), 4);
        QCOMPARE(cell(*monitor->model(), 2, LineModel::Gap), QString()); // what came between is not known

        // A monitor closed while paused stays paused when opened again.
        monitor->ButtonPause->click();
        monitor->close();
        rig.open();
        QVERIFY(!linkTapped(rig.link()));
    }

    // Clear drops the rows shown, the rows waiting for the flush and the selection with them, so
    // Copy is disabled; events after it show as usual.
    void clearEmptiesTheTable()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.poll();
        QVERIFY(rig.flush());
        rig.poll(); // not shown yet: dropped with the rest
        monitor->TableLines->selectRow(1);
        QVERIFY(monitor->ButtonCopy->isEnabled());
        monitor->ButtonClear->click();
        QCOMPARE(monitor->model()->rowCount(), 0);
        QVERIFY(!monitor->ButtonCopy->isEnabled());
        QCOMPARE(monitor->LabelRows->text(), QStringLiteral("Строк: 0"));
        QVERIFY(!rig.flush());
        rig.poll();
        QVERIFY(rig.flush());
        QCOMPARE(monitor->model()->rowCount(), 2);
        QCOMPARE(cell(*monitor->model(), 0, LineModel::Text), kReadText);
    }

    // Copy is enabled only with a selection; rows are written in table order whatever order they
    // were selected in, one line each, with tabs between the five columns and a newline after
    // every line.
    void copyTakesTheSelectedRows()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.poll();
        rig.poll();
        QVERIFY(rig.flush());
        QVERIFY(!monitor->ButtonCopy->isEnabled());
        QItemSelectionModel *selection = monitor->TableLines->selectionModel();
        const QAbstractItemModel &model = *monitor->model();
        selection->select(model.index(3, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        selection->select(model.index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        QVERIFY(monitor->ButtonCopy->isEnabled());
        monitor->ButtonCopy->click();
        const QStringList lines = QGuiApplication::clipboard()->text().split(QLatin1Char('\n'));
        QCOMPARE(lines.size(), 3); // two rows, in table order, and the end of the last
        // Row 0 is the first read, whose gap cell is empty, hence the two tabs after the time.
        QVERIFY(lines[0].endsWith(QStringLiteral("\t\t→\t01 03 00 00 00 3E C4 1A\t") + kReadText));
        // Row 3 is the second poll's answer: gap 37, and 7C is its byte count, 124.
        QVERIFY(lines[1].contains(QStringLiteral("\t37\t←\t01 03 7C 00 00 ")));
        QVERIFY(lines[1].endsWith(QLatin1Char('\t') + kAnswerText));
        QCOMPARE(lines[2], QString());
    }

    // Saving first shows the pending rows, asks for a file under the title "Сохранить обмен", then
    // writes a header and each row's cells joined by tabs, every line ending in a newline.
    void saveWritesTheShownRows()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.poll();
        QVERIFY(rig.flush());
        rig.poll(); // still waiting for the flush: the save shows it first
        rig.files.answer = rig.dir.filePath(QStringLiteral("обмен.txt"));
        monitor->ButtonSave->click();
        QCOMPARE(rig.files.asked, QStringList{QStringLiteral("Сохранить обмен")});
        QVERIFY(rig.messages.shown.isEmpty());
        const LineModel &model = *monitor->model();
        QCOMPARE(model.rowCount(), 4);
        QFile file(rig.files.answer);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QLatin1Char('\n'));
        // The header, the four rows and the empty piece after the final newline.
        QCOMPARE(lines.size(), 1 + 4 + 1);
        QCOMPARE(lines[0], QStringLiteral("Время\tИнтервал, мс\tНапр.\tБайты\tРасшифровка"));
        for (int r = 0; r < 4; ++r) {
            QStringList cells;
            for (int column = 0; column < LineModel::ColumnCount; ++column)
                cells << cell(model, r, column);
            QCOMPARE(lines[1 + r], cells.join(QLatin1Char('\t')));
        }
        QVERIFY(lines[1].endsWith(kReadText));
        QVERIFY(lines[4].endsWith(kAnswerText));
        QCOMPARE(lines.last(), QString());
    }

    // An empty answer, standing for a cancelled dialog, saves nothing and says nothing; a path in
    // a missing directory gives one message with the native path and a reason after it, writes no
    // file and keeps the rows.
    void saveFailureSaysWhereAndWhy()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        rig.poll();
        QVERIFY(rig.flush());

        rig.files.answer.clear(); // the dialog was cancelled
        monitor->ButtonSave->click();
        QVERIFY(rig.messages.shown.isEmpty());

        const QString path = rig.dir.filePath(QStringLiteral("нет такого каталога/обмен.txt"));
        rig.files.answer = path;
        monitor->ButtonSave->click();
        QCOMPARE(rig.messages.shown.size(), 1);
        const QString message = rig.messages.shown.first();
        QVERIFY2(message.startsWith(QStringLiteral("Обмен не сохранен в файл ") + QDir::toNativeSeparators(path) +
                                    QStringLiteral(": ")),
                 qPrintable(message));
        QVERIFY2(message.size() > QStringLiteral("Обмен не сохранен в файл : ").size() + path.size(),
                 qPrintable(message)); // the reason follows
        QVERIFY(!QFile::exists(path));
        QCOMPARE(monitor->model()->rowCount(), 2); // nothing is lost
    }

    // The table follows new rows only while its scroll bar is at the bottom; scrolled up, it keeps
    // its place through later flushes.
    void followsTheNewestUnlessScrolledUp()
    {
        MonitorRig rig;
        LineMonitor *monitor = rig.open();
        QScrollBar *bar = monitor->TableLines->verticalScrollBar();
        auto burst = [&rig](int n) {
            for (int i = 0; i < n; ++i)
                emit rig.link().lineEvent(sent(rig.clock.now + i));
            QVERIFY(rig.flush());
        };
        burst(300);
        QVERIFY(bar->maximum() > 0);
        QCOMPARE(bar->value(), bar->maximum());

        bar->setValue(10); // the user reads older rows
        burst(50);
        QCOMPARE(bar->value(), 10);

        bar->setValue(bar->maximum()); // back at the bottom: following again
        const int before = bar->maximum();
        burst(50);
        QVERIFY(bar->maximum() > before);
        QCOMPARE(bar->value(), bar->maximum());
    }
};

// The monitor is a widget window and copies to the clipboard, so the test needs a full GUI
// application.
QTEST_MAIN(TestLineMonitor)
#include "tst_line_monitor.moc"
