// "Тренды" in the real window on test doubles: opened from "Сервис", fed by the measured-values
// polls through the fake port, drawn on the redraw timer's tick.
#include "frame_util.h"
#include "measured_values_panel.h"
#include "trends_window.h"
#include "window_rig.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QComboBox>
#include <QDateTimeAxis>
#include <QLineSeries>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QValueAxis>
#include <QtTest>

#include <cstring>

using namespace tavro;
using namespace tavro::test;

namespace {

constexpr int kUa = 0, kUb = 1, kIa = 3, kPa = 9, kQa = 12, kKpa = 18, kF = 25;

QByteArray floatBytes(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bytes({int(bits >> 24), int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF)});
}

struct TrendsRig : WindowRig {
    TrendsWindow *trends = nullptr;

    TrendsRig()
    {
        window->openTool(QStringLiteral("Тренды"));
        trends = qobject_cast<TrendsWindow *>(window->tool(QStringLiteral("Тренды")));
    }
    FakeTimer *redrawTimer() const { return timer("TimerTrends"); }

    // One read of the first page a second after the last: value k is base + k, except those
    // given as having no information.
    void poll(float base, QList<int> noInformation = {})
    {
        clock.advance(1000);
        TS_Tavro()->BitBtnStart->click();
        QByteArray data;
        for (int k = 0; k < 31; ++k)
            data += noInformation.contains(k) ? bytes({0xFF, 0xFF, 0xFF, 0xFF}) : floatBytes(base + float(k));
        port.receive(readAnswer(1, data));
    }
    // Samples as the page tells them, a second apart, value k of sample i being i % 1000:
    // a fast way to many minutes of polls.
    void feed(int count)
    {
        for (int i = 0; i < count; ++i) {
            clock.advance(1000);
            MeasuredSample s;
            s.wallMs = clock.now;
            s.values.fill(float(i % 1000));
            emit TS_Tavro()->sampleRead(s);
        }
    }
    // A read the instrument does not answer.
    void miss()
    {
        clock.advance(1000);
        TS_Tavro()->BitBtnStart->click();
        QVERIFY(answerTimer()->fire());
    }
    // The runs of quantity k as drawn: the values of each line series.
    QList<QList<double>> drawn(int k) const
    {
        QList<QList<double>> runs;
        for (QLineSeries *line : trends->lines(k)) {
            QList<double> values;
            for (const QPointF &p : line->points())
                values << p.y();
            if (!values.isEmpty())
                runs << values;
        }
        return runs;
    }
};

QStringList axisTitles(TrendsWindow &w)
{
    QStringList titles;
    for (QAbstractAxis *axis : w.ChartTrends->chart()->axes(Qt::Vertical))
        titles << axis->titleText();
    titles.sort();
    return titles;
}

} // namespace

class TestTrendsWindow : public QObject {
    Q_OBJECT
private slots:
    void opensFromTheServiceMenu()
    {
        WindowRig rig;
        QVERIFY(rig.window->ServiceButton->isVisibleTo(rig.window.get()));
        QAction *action = nullptr;
        for (QAction *a : rig.window->ServiceMenu->actions())
            if (a->text() == QStringLiteral("Тренды"))
                action = a;
        QVERIFY(action);
        QVERIFY(!rig.window->tool(QStringLiteral("Тренды")));
        action->trigger();
        auto *trends = qobject_cast<TrendsWindow *>(rig.window->tool(QStringLiteral("Тренды")));
        QVERIFY(trends);
        QVERIFY(trends->isVisible());
        QCOMPARE(trends->windowTitle(), QStringLiteral("Тренды"));

        // The page's captions, every one checkable; a voltage and a current to begin with.
        QCOMPARE(trends->CheckListTrends->count(), 31);
        for (int k = 0; k < 31; ++k) {
            QListWidgetItem *item = trends->CheckListTrends->item(k);
            QVERIFY(MeasuredValuesPanel::captionOf(k).startsWith(item->text()));
            QVERIFY(item->flags() & Qt::ItemIsUserCheckable);
            QCOMPARE(trends->isChosen(k), k == kUa || k == kIa);
        }
        QCOMPARE(trends->CheckListTrends->item(kUa)->text(), QStringLiteral("Ua, B"));
        QCOMPARE(trends->CheckListTrends->item(21)->text(), QStringLiteral("P,  Bт"));
        QCOMPARE(trends->CheckListTrends->item(24)->text(), QStringLiteral("Kp"));
        QStringList spans;
        for (int i = 0; i < trends->ComboBoxTrendSpan->count(); ++i)
            spans << trends->ComboBoxTrendSpan->itemText(i);
        QCOMPARE(spans, (QStringList{"1 мин", "5 мин", "15 мин", "1 ч", "4 ч", "24 ч"}));
        QCOMPARE(trends->BitBtnTrendPause->text(), QStringLiteral("Пауза"));
        QVERIFY(!trends->BitBtnTrendZoom->isEnabled());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    // Many answers, one redraw on the timer's tick; no tick, no redraw; nothing new, no redraw.
    void redrawsOncePerTick()
    {
        TrendsRig rig;
        QVERIFY(!rig.redrawTimer()->isActive());
        for (int i = 0; i < 40; ++i)
            rig.poll(230.0f + 0.5f * float(i % 3));
        QVERIFY(rig.drawn(kUa).isEmpty());
        QVERIFY(rig.redrawTimer()->isActive());
        QCOMPARE(rig.redrawTimer()->interval(), TrendsWindow::kRedrawMs);
        QVERIFY(rig.redrawTimer()->fire());
        QCOMPARE(rig.drawn(kUa).size(), 1);
        QCOMPARE(rig.drawn(kUa).first().size(), 40);
        QCOMPARE(rig.drawn(kUa).first().mid(0, 3), (QList<double>{230.0, 230.5, 231.0}));
        QCOMPARE(rig.drawn(kIa).first().first(), 233.0);
        QVERIFY(!rig.redrawTimer()->fire());

        rig.poll(240.0f);
        QVERIFY(rig.redrawTimer()->fire());
        QCOMPARE(rig.drawn(kUa).first().last(), 240.0);
        QVERIFY(!rig.redrawTimer()->fire());
        QVERIFY(rig.messages.shown.isEmpty());
    }

    void missedPollAndNoInformationBreakTheLine_data()
    {
        QTest::addColumn<bool>("missed");
        QTest::newRow("no answer") << true;
        QTest::newRow("Ua without information") << false;
    }
    void missedPollAndNoInformationBreakTheLine()
    {
        QFETCH(bool, missed);
        TrendsRig rig;
        rig.poll(230.0f);
        rig.poll(231.0f);
        if (missed)
            rig.miss();
        else
            rig.poll(232.0f, {kUa});
        rig.poll(233.0f);
        rig.poll(234.0f);
        QVERIFY(rig.redrawTimer()->fire());
        QCOMPARE(rig.drawn(kUa), (QList<QList<double>>{{230.0, 231.0}, {233.0, 234.0}}));
        if (missed)
            QCOMPARE(rig.drawn(kIa), (QList<QList<double>>{{233.0, 234.0}, {236.0, 237.0}}));
        else
            QCOMPARE(rig.drawn(kIa), (QList<QList<double>>{{233.0, 234.0, 235.0, 236.0, 237.0}}));
    }

    void oneValueAxisPerUnit_data()
    {
        QTest::addColumn<QList<int>>("chosen");
        QTest::addColumn<QStringList>("axes");
        QTest::newRow("nothing") << QList<int>{} << QStringList{};
        QTest::newRow("three voltages") << QList<int>{kUa, kUb, 6} << QStringList{"B"};
        QTest::newRow("voltage and current") << QList<int>{kUa, kIa} << QStringList{"A", "B"};
        QTest::newRow("powers") << QList<int>{kPa, 21, kQa, 15} << QStringList{"BА", "Bт", "вар"};
        QTest::newRow("power factors and frequency") << QList<int>{kKpa, 24, kF} << QStringList{"Kp", "Гц"};
        QTest::newRow("zero sequence") << QList<int>{29, 30} << QStringList{"A", "B"};
    }
    void oneValueAxisPerUnit()
    {
        QFETCH(QList<int>, chosen);
        QFETCH(QStringList, axes);
        TrendsRig rig;
        for (int k = 0; k < 31; ++k)
            rig.trends->setChosen(k, chosen.contains(k));
        rig.poll(1.0f);
        QVERIFY(rig.redrawTimer()->fire());
        QCOMPARE(axisTitles(*rig.trends), axes);
        for (int k = 0; k < 31; ++k) {
            QCOMPARE(rig.drawn(k).size(), chosen.contains(k) ? 1 : 0);
            if (chosen.contains(k)) {
                // Each line on its unit's axis, its value inside the axis's range.
                QValueAxis *axis = rig.trends->valueAxis(TrendsWindow::unitOf(k));
                QVERIFY(axis);
                QVERIFY(rig.trends->lines(k).first()->attachedAxes().contains(axis));
                QVERIFY(axis->min() < 1.0 + k && 1.0 + k < axis->max());
            }
        }
    }

    void unchosenQuantityLeavesWithItsAxis()
    {
        TrendsRig rig;
        rig.poll(1.0f);
        rig.trends->setChosen(kPa, true);
        QCOMPARE(axisTitles(*rig.trends), (QStringList{"A", "B", "Bт"}));
        QCOMPARE(rig.drawn(kPa), (QList<QList<double>>{{10.0}})); // drawn at once
        rig.trends->CheckListTrends->item(kIa)->setCheckState(Qt::Unchecked);
        QCOMPARE(axisTitles(*rig.trends), (QStringList{"B", "Bт"}));
        QVERIFY(rig.trends->lines(kIa).isEmpty());
        QVERIFY(rig.drawn(kUa).size() == 1);
    }

    void spanChoosesTheStretchShown_data()
    {
        QTest::addColumn<qint64>("span");
        QTest::addColumn<int>("shown");
        // A poll a second for almost ten minutes: all of them as they came.
        QTest::newRow("1 minute") << qint64(60'000) << 61;
        QTest::newRow("5 minutes") << qint64(300'000) << 301;
        QTest::newRow("24 hours") << qint64(24) * 3'600'000 << 590;
    }
    void spanChoosesTheStretchShown()
    {
        QFETCH(qint64, span);
        QFETCH(int, shown);
        TrendsRig rig;
        rig.feed(590);
        QVERIFY(rig.redrawTimer()->fire());
        rig.trends->setSpan(span);
        QCOMPARE(rig.trends->span(), span);
        QCOMPARE(rig.drawn(kUa).first().size(), shown);
        QCOMPARE(rig.drawn(kUa).first().last(), 589.0);
        QCOMPARE(rig.trends->timeAxis()->max().toMSecsSinceEpoch(), rig.clock.now);
        QCOMPARE(rig.trends->timeAxis()->min().toMSecsSinceEpoch(), rig.clock.now - span);
    }

    void pauseHoldsThePictureAndKeepsTakingIn()
    {
        TrendsRig rig;
        for (int i = 0; i < 3; ++i)
            rig.poll(230.0f + float(i));
        QVERIFY(rig.redrawTimer()->fire());
        rig.trends->BitBtnTrendPause->click();
        QCOMPARE(rig.trends->BitBtnTrendPause->text(), QStringLiteral("Продолжить"));
        rig.poll(250.0f);
        rig.miss();
        rig.poll(251.0f);
        QVERIFY(!rig.redrawTimer()->isActive());
        // Still the picture of before, whatever is chosen meanwhile.
        rig.trends->setChosen(kUb, true);
        QCOMPARE(rig.drawn(kUa), (QList<QList<double>>{{230.0, 231.0, 232.0}}));
        QCOMPARE(rig.drawn(kUb), (QList<QList<double>>{{231.0, 232.0, 233.0}}));
        const qint64 heldEnd = rig.trends->timeAxis()->max().toMSecsSinceEpoch();

        rig.trends->BitBtnTrendPause->click();
        QCOMPARE(rig.trends->BitBtnTrendPause->text(), QStringLiteral("Пауза"));
        QCOMPARE(rig.drawn(kUa), (QList<QList<double>>{{230.0, 231.0, 232.0, 250.0}, {251.0}}));
        QVERIFY(rig.trends->timeAxis()->max().toMSecsSinceEpoch() > heldEnd);
        QVERIFY(rig.trends->lines(kUa).last()->pointsVisible()); // a lone point is shown as a dot
    }

    // The rubber band zooms into a stretch; the stretch is read again at full resolution on the
    // next tick; the reset brings the whole span back.
    void zoomWithTheMouseAndBack()
    {
        TrendsRig rig;
        rig.trends->resize(1000, 600);
        rig.trends->setSpan(3'600'000);
        // An hour at a poll a second: more than the drawing takes at once.
        const qint64 start = rig.clock.now;
        rig.feed(3600);
        QVERIFY(rig.redrawTimer()->fire());
        QVERIFY(rig.drawn(kUa).first().size() <= int(TrendsWindow::kDrawPoints));
        QVERIFY(!rig.trends->zoomed());

        QChartView *view = rig.trends->ChartTrends;
        QApplication::processEvents();
        const QRectF area = view->chart()->plotArea();
        QVERIFY(area.width() > 100);
        // Drag across the last tenth of the plot (six minutes), top to bottom.
        const QPoint from = view->mapFromScene(QPointF(area.right() - area.width() / 10, area.top() + 1));
        const QPoint to = view->mapFromScene(QPointF(area.right() - 1, area.bottom() - 1));
        QTest::mousePress(view->viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(view->viewport(), to);
        QTest::mouseRelease(view->viewport(), Qt::LeftButton, {}, to);

        QVERIFY(rig.trends->zoomed());
        QVERIFY(rig.trends->BitBtnTrendZoom->isEnabled());
        const qint64 low = rig.trends->timeAxis()->min().toMSecsSinceEpoch();
        const qint64 high = rig.trends->timeAxis()->max().toMSecsSinceEpoch();
        QVERIFY(low > rig.clock.now - 8 * 60'000 && high <= rig.clock.now && high - low > 60'000);
        QVERIFY(rig.redrawTimer()->fire());
        // Every poll of the stretch, as it came.
        const auto points = rig.trends->lines(kUa).first()->points();
        const qint64 firstPoll = (low - start + 999) / 1000 * 1000 + start;
        QCOMPARE(points.size(), qsizetype((high - firstPoll) / 1000 + 1));
        QCOMPARE(qint64(points.first().x()), firstPoll);
        // New answers keep the zoom.
        rig.poll(5.0f);
        QVERIFY(rig.redrawTimer()->fire());
        QCOMPARE(rig.trends->timeAxis()->min().toMSecsSinceEpoch(), low);
        QCOMPARE(rig.trends->timeAxis()->max().toMSecsSinceEpoch(), high);

        rig.trends->BitBtnTrendZoom->click();
        QVERIFY(!rig.trends->zoomed());
        QVERIFY(!rig.trends->BitBtnTrendZoom->isEnabled());
        QCOMPARE(rig.trends->timeAxis()->max().toMSecsSinceEpoch(), rig.clock.now);
        QCOMPARE(rig.trends->timeAxis()->min().toMSecsSinceEpoch(), rig.clock.now - 3'600'000);
    }

    // Closed, the window is only hidden: it goes on taking in the polls and shows them when
    // opened again.
    void keepsCollectingWhileClosed()
    {
        TrendsRig rig;
        rig.poll(230.0f);
        rig.trends->close();
        QVERIFY(!rig.trends->isVisible());
        rig.poll(231.0f);
        rig.poll(232.0f);
        rig.redrawTimer()->fire();
        rig.window->openTool(QStringLiteral("Тренды"));
        QCOMPARE(rig.window->tool(QStringLiteral("Тренды")), rig.trends);
        QVERIFY(rig.trends->isVisible());
        QCOMPARE(rig.drawn(kUa), (QList<QList<double>>{{230.0, 231.0, 232.0}}));
    }
};

QTEST_MAIN(TestTrendsWindow)
#include "tst_trends_window.moc"
