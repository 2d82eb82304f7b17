// The trend store alone: breaks where a poll missed or a value had no information, bounded memory
// over a day whatever the poll rate with peaks kept, and the window query.
#include "trend_store.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr qint64 kStart = 1'700'000'000'000;

MeasuredSample sample(qint64 ms, float value)
{
    MeasuredSample s;
    s.wallMs = ms;
    s.values.fill(value);
    return s;
}

// A line as text, breaks as "|": "1 2 | 3".
QString shape(const std::vector<TrendPoint> &points)
{
    QStringList parts;
    for (const TrendPoint &p : points)
        parts << (p.isBreak() ? QStringLiteral("|") : QString::number(double(p.value)));
    return parts.join(QLatin1Char(' '));
}

float lowest(const std::vector<TrendPoint> &points)
{
    float low = std::numeric_limits<float>::infinity();
    for (const TrendPoint &p : points)
        if (!p.isBreak())
            low = std::min(low, p.value);
    return low;
}

float highest(const std::vector<TrendPoint> &points)
{
    float high = -std::numeric_limits<float>::infinity();
    for (const TrendPoint &p : points)
        if (!p.isBreak())
            high = std::max(high, p.value);
    return high;
}

} // namespace

class TestTrendStore : public QObject {
    Q_OBJECT
private slots:
    // Each event between two good samples; "-" is a sample of no information in quantity 0
    // only, "x" a poll without values, a number a good sample.
    void breaksAndNeverZero_data()
    {
        QTest::addColumn<QStringList>("events");
        QTest::addColumn<QString>("line0");
        QTest::addColumn<QString>("line1");
        QTest::newRow("missed poll") << QStringList{"1", "2", "x", "3"} << "1 2 | 3"
                                     << "1 2 | 3";
        QTest::newRow("no information") << QStringList{"1", "-", "3"} << "1 | 3"
                                        << "1 7 3";
        QTest::newRow("misses in a row break once") << QStringList{"1", "x", "x", "-", "x", "2"} << "1 | 2"
                                                    << "1 | 7 | 2";
        QTest::newRow("nothing to break before the first point") << QStringList{"x", "-", "4", "5"} << "4 5"
                                                                 << "7 4 5";
        QTest::newRow("a break at the end is not shown") << QStringList{"4", "5", "x"} << "4 5"
                                                         << "4 5";
    }
    void breaksAndNeverZero()
    {
        QFETCH(QStringList, events);
        QFETCH(QString, line0);
        QFETCH(QString, line1);
        TrendStore store;
        qint64 ms = kStart;
        for (const QString &e : events) {
            ms += 1000;
            if (e == QLatin1String("x")) {
                store.addMiss(ms);
            } else if (e == QLatin1String("-")) {
                MeasuredSample s = sample(ms, 7);
                s.values[0] = kNaN;
                store.add(s);
            } else {
                store.add(sample(ms, e.toFloat()));
            }
        }
        const auto points0 = store.points(0, kStart, ms, 100);
        QCOMPARE(shape(points0), line0);
        QCOMPARE(shape(store.points(1, kStart, ms, 100)), line1);
        QCOMPARE(SplitAtBreaks(points0).size(), qsizetype(line0.count(QLatin1Char('|')) + 1));
        for (const auto &run : SplitAtBreaks(points0))
            for (const QPointF &p : run)
                QVERIFY(p.y() != 0.0);
    }

    void runsKeepTheirTimes()
    {
        TrendStore store;
        store.add(sample(kStart, 1));
        store.add(sample(kStart + 100, 2));
        store.addMiss(kStart + 200);
        store.add(sample(kStart + 300, 3));
        const auto runs = SplitAtBreaks(store.points(5, kStart, kStart + 300, 100));
        QCOMPARE(runs, (QList<QList<QPointF>>{{QPointF(double(kStart), 1), QPointF(double(kStart + 100), 2)},
                                              {QPointF(double(kStart + 300), 3)}}));
    }

    void aSampleFromBeforeTheNewestIsNotTaken()
    {
        TrendStore store;
        store.add(sample(kStart + 5000, 1));
        store.add(sample(kStart + 2000, 2)); // the wall clock was set back
        store.addMiss(kStart + 3000);
        store.add(sample(kStart + 5000, 3)); // the same moment is still in order
        QCOMPARE(shape(store.points(0, kStart, kStart + 10'000, 100)), QStringLiteral("1 3"));
        QCOMPARE(store.newestMs(), kStart + 5000);
    }

    // A day of polls at a rate, with one high and one low peak in each stretch the store keeps
    // at its own resolution: the memory stays under the cap, the day is still there and each
    // peak survives both in what is kept and in what is drawn.
    void dayStaysBoundedAndKeepsPeaks_data()
    {
        QTest::addColumn<int>("periodMs");
        QTest::addColumn<qint64>("lengthMs");
        QTest::newRow("10 polls a second for a day") << 100 << qint64(24) * 3600 * 1000;
        QTest::newRow("a poll a second for a day") << 1000 << qint64(24) * 3600 * 1000;
        QTest::newRow("50 polls a second for two hours") << 20 << qint64(2) * 3600 * 1000;
    }
    void dayStaysBoundedAndKeepsPeaks()
    {
        QFETCH(int, periodMs);
        QFETCH(qint64, lengthMs);
        const qint64 end = kStart + lengthMs;
        // Peaks two minutes before the end (recent), an hour before (fine), 20 hours before
        // (coarse), each a single poll.
        const QList<qint64> peakAges{2 * 60'000, 3'600'000, 20 * 3'600'000};
        QList<qint64> peaks;
        for (qint64 age : peakAges)
            if (age < lengthMs)
                peaks << (end - age) / periodMs * periodMs;

        TrendStore store;
        std::size_t most = 0;
        int n = 0;
        for (qint64 ms = kStart; ms <= end; ms += periodMs, ++n) {
            MeasuredSample s;
            s.wallMs = ms;
            // A slow wave around 230 with a little ripple.
            const float v = 230.0f + 2.0f * float(std::sin(double(n) * 1e-4)) + 0.1f * float(n % 7);
            s.values.fill(v);
            const auto peak = peaks.indexOf(ms);
            if (peak >= 0) {
                s.values[0] = 400.0f + float(peak);
                s.values[1] = 10.0f - float(peak);
            }
            store.add(s);
            if (n % 1000 == 0)
                most = std::max(most, store.size(0));
        }
        most = std::max(most, store.size(0));
        QVERIFY2(most <= TrendStore::kMaxPoints, qPrintable(QString::number(most)));
        QVERIFY(TrendStore::kMaxPoints < 20'000);

        const auto all = store.points(0, end - lengthMs, end, TrendStore::kMaxPoints);
        QVERIFY(!all.empty());
        QVERIFY(all.front().ms >= end - TrendStore::kKeptMs);
        QVERIFY(all.front().ms <= end - std::min(lengthMs, TrendStore::kKeptMs) + TrendStore::kCoarseBucketMs);
        QCOMPARE(all.back().ms, end);
        for (int i = 0; i < peaks.size(); ++i) {
            const qint64 at = peaks[i];
            // Kept: the peak's own value at its own time.
            const auto near = store.points(0, at - 1, at + 1, 100);
            QVERIFY2(std::any_of(near.begin(), near.end(),
                                 [&](const TrendPoint &p) { return p.value == 400.0f + float(i); }),
                     qPrintable(QString::number(i)));
            const auto dip = store.points(1, at - 1, at + 1, 100);
            QVERIFY(
                std::any_of(dip.begin(), dip.end(), [&](const TrendPoint &p) { return p.value == 10.0f - float(i); }));
        }
        // Drawn: a day in 300 points still shows the highest and the lowest peak.
        const auto drawn0 = store.points(0, end - lengthMs, end, 300);
        const auto drawn1 = store.points(1, end - lengthMs, end, 300);
        QVERIFY(drawn0.size() <= 300);
        QCOMPARE(highest(drawn0), 400.0f + float(peaks.size() - 1));
        QCOMPARE(lowest(drawn1), 10.0f - float(peaks.size() - 1));
        QCOMPARE(highest(drawn1), highest(store.points(1, end - lengthMs, end, TrendStore::kMaxPoints)));
    }

    void recentPointsStayAsTheyCame()
    {
        TrendStore store;
        for (int i = 0; i <= 600; ++i)
            store.add(sample(kStart + i * 1000, float(i)));
        const auto last = store.points(0, kStart + 300'000, kStart + 600'000, 1000);
        QCOMPARE(last.size(), std::size_t(301));
        for (std::size_t i = 0; i < last.size(); ++i)
            QCOMPARE(last[i], (TrendPoint{kStart + 300'000 + qint64(i) * 1000, float(300 + i)}));
    }

    void windowQuery_data()
    {
        QTest::addColumn<qint64>("from");
        QTest::addColumn<qint64>("to");
        QTest::addColumn<int>("maxPoints");
        QTest::addColumn<QString>("line");
        // Values 0..9 a second apart, a break after 4.
        QTest::newRow("all") << qint64(0) << qint64(9000) << 100 << "0 1 2 3 4 | 5 6 7 8 9";
        QTest::newRow("both ends included") << qint64(2000) << qint64(6000) << 100 << "2 3 4 | 5 6";
        QTest::newRow("starting at the break") << qint64(4500) << qint64(7000) << 100 << "5 6 7";
        QTest::newRow("before everything") << qint64(-5000) << qint64(-1) << 100 << "";
        QTest::newRow("after everything") << qint64(9001) << qint64(20'000) << 100 << "";
        QTest::newRow("backwards") << qint64(6000) << qint64(2000) << 100 << "";
        // Three buckets of 3001 ms: the lowest and the highest of each, the break where it was.
        QTest::newRow("folded to the limit") << qint64(0) << qint64(9000) << 9 << "0 3 4 | 6 7 9";
    }
    void windowQuery()
    {
        QFETCH(qint64, from);
        QFETCH(qint64, to);
        QFETCH(int, maxPoints);
        QFETCH(QString, line);
        TrendStore store;
        for (int i = 0; i < 10; ++i) {
            store.add(sample(kStart + i * 1000, float(i)));
            if (i == 4)
                store.addMiss(kStart + i * 1000 + 500);
        }
        const auto points = store.points(3, kStart + from, kStart + to, std::size_t(maxPoints));
        QCOMPARE(shape(points), line);
        QVERIFY(points.size() <= std::size_t(maxPoints));
        QVERIFY(std::is_sorted(points.begin(), points.end(),
                               [](const TrendPoint &a, const TrendPoint &b) { return a.ms < b.ms; }));
    }

    void drawnPointsStayWithinTheLimit_data()
    {
        QTest::addColumn<int>("maxPoints");
        for (int m : {3, 4, 10, 99, 1500})
            QTest::addRow("%d", m) << m;
    }
    void drawnPointsStayWithinTheLimit()
    {
        QFETCH(int, maxPoints);
        TrendStore store;
        for (int i = 0; i < 5000; ++i) {
            store.add(sample(kStart + i * 100, float(i % 50)));
            if (i % 97 == 0)
                store.addMiss(kStart + i * 100 + 50);
        }
        const auto points = store.points(0, kStart, kStart + 500'000, std::size_t(maxPoints));
        QVERIFY2(points.size() <= std::size_t(maxPoints), qPrintable(QString::number(points.size())));
        QCOMPARE(highest(points), 49.0f);
        QCOMPARE(lowest(points), 0.0f);
    }
};

QTEST_GUILESS_MAIN(TestTrendStore)
#include "tst_trend_store.moc"
