// The simulator's moving load: values that wander, step and drift within what a grid shows,
// consistent among themselves, the same for the same seed, and what the instrument answers and
// counts. The steady load stays as it was unless the motion is asked for.
#include "encoding.h"
#include "frames.h"
#include "instrument.h"
#include "sim_options.h"

#include <QtTest>

#include <algorithm>
#include <cmath>

using namespace tavro;
using namespace tavro::sim;

namespace {

bool nearRelative(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance * std::max(std::abs(a), std::abs(b));
}

LoadMotion moving(std::uint32_t seed)
{
    return LoadMotion{true, seed};
}

MeasuredValues at(double t, std::uint32_t seed)
{
    return MeasuredAt(t, Calibration{}, moving(seed));
}

void addSeeds()
{
    QTest::addColumn<std::uint32_t>("seed");
    for (std::uint32_t seed : {1u, 7u, 2024u, 4294967295u})
        QTest::addRow("seed %u", seed) << seed;
}

} // namespace

class TestMovingLoad : public QObject {
    Q_OBJECT
private slots:
    // Three hours polled once a second: every value within a grid's bounds, the values agreeing
    // with one another, neighbouring polls close.
    void plausibleAndConsistent_data() { addSeeds(); }
    void plausibleAndConsistent()
    {
        QFETCH(std::uint32_t, seed);
        MeasuredValues before = at(0.0, seed);
        for (double t = 0.0; t < 3 * 3600.0; t += 1.0) {
            const MeasuredValues v = at(t, seed);
            const QByteArray when = QByteArray::number(t);
            for (std::size_t k = 0; k < 3; ++k) {
                QVERIFY2(v[kUa + k] > 220.0f && v[kUa + k] < 240.0f, when);
                QVERIFY2(v[kIa + k] > 1.5f && v[kIa + k] < 9.0f, when);
                QVERIFY2(v[kKpa + k] > 0.7f && v[kKpa + k] < 1.0f, when);
                QVERIFY2(nearRelative(v[kPa + k], double(v[kUa + k]) * v[kIa + k] * v[kKpa + k], 1e-5), when);
                QVERIFY2(nearRelative(v[kSa + k], double(v[kUa + k]) * v[kIa + k], 1e-5), when);
                QVERIFY2(nearRelative(std::hypot(double(v[kPa + k]), double(v[kQa + k])), v[kSa + k], 1e-5), when);
                QVERIFY2(nearRelative(v[kUab + k], std::sqrt(3.0) * v[kUfMean], 0.02), when);
                // A second later: the voltage has moved by a little (a load step pulls it down a
                // volt or two), the frequency by hundredths at most.
                QVERIFY2(std::abs(v[kUa + k] - before[kUa + k]) < 0.01f * v[kUa + k], when);
            }
            QVERIFY2(v[kF] >= 49.95f && v[kF] <= 50.05f, when);
            QVERIFY2(std::abs(v[kF] - before[kF]) < 0.015f, when);
            QVERIFY2(nearRelative(v[kP], double(v[kPa]) + v[kPb] + v[kPc], 1e-5), when);
            QVERIFY2(nearRelative(v[kQ], double(v[kQa]) + v[kQb] + v[kQc], 1e-5), when);
            QVERIFY2(nearRelative(v[kS], double(v[kSa]) + v[kSb] + v[kSc], 1e-5), when);
            QVERIFY2(nearRelative(v[kKp], double(v[kP]) / v[kS], 1e-5), when);
            QVERIFY2(nearRelative(v[kIMean], (double(v[kIa]) + v[kIb] + v[kIc]) / 3.0, 1e-5), when);
            QVERIFY2(v[kI0] >= 0.0f && v[kI0] < 3.0f, when);
            before = v;
        }
    }

    // The load wanders, steps now and then and the frequency drifts; the voltages stay near
    // their rated value.
    void valuesMove_data() { addSeeds(); }
    void valuesMove()
    {
        QFETCH(std::uint32_t, seed);
        double lowI = 1e9, highI = 0, lowF = 1e9, highF = 0, lowU = 1e9, highU = 0;
        int steps = 0;
        for (double t = 0.0; t < 3 * 3600.0; t += 2.0) {
            const MeasuredValues v = at(t, seed);
            const MeasuredValues next = at(t + 2.0, seed);
            lowI = std::min(lowI, double(v[kIMean]));
            highI = std::max(highI, double(v[kIMean]));
            lowF = std::min(lowF, double(v[kF]));
            highF = std::max(highF, double(v[kF]));
            lowU = std::min(lowU, double(v[kUa]));
            highU = std::max(highU, double(v[kUa]));
            // A step: the mean current moves by a tenth within two seconds.
            if (std::abs(next[kIMean] - v[kIMean]) > 0.1f * v[kIMean])
                ++steps;
        }
        QVERIFY2(highI - lowI > 0.3 * 5.0, qPrintable(QString::number(highI - lowI)));
        QVERIFY2(highF - lowF > 0.03, qPrintable(QString::number(highF - lowF)));
        QVERIFY2(highU - lowU > 0.5 && highU - lowU < 0.05 * 230.0, qPrintable(QString::number(highU - lowU)));
        // A step every few minutes: tens in three hours, not hundreds.
        QVERIFY2(steps >= 10 && steps <= 150, qPrintable(QString::number(steps)));
    }

    void theSeedDecides()
    {
        for (double t : {0.0, 12.5, 1000.0, 86'399.0}) {
            QCOMPARE(at(t, 5), at(t, 5));
            QVERIFY(at(t, 5) != at(t, 6));
            // Not moving, the seed changes nothing: the steady load as before.
            QCOMPARE(MeasuredAt(t, Calibration{}, LoadMotion{false, 6}), MeasuredAt(t));
        }
    }

    // What the instrument answers and counts is the moving load; calibration gains still act on it.
    void theInstrumentMeasuresTheMovingLoad()
    {
        InstrumentConfig config;
        config.motion = moving(3);
        Instrument instrument{config};
        std::uint8_t tx[kFrameBufferSize];
        TInquiry inq;
        inq.Reg = 0;
        inq.Count = 62;
        const std::size_t length = BuildRead03(tx, inq, 1);
        for (double t : {1.0, 600.0, 3600.0}) {
            const Answer answer = instrument.handle(tx, length, Moment{t, 1'700'000'000});
            QCOMPARE(answer.bytes.size(), std::size_t(129));
            const RegisterData data(answer.bytes.data() + 3, 124);
            const MeasuredValues expected = at(t, 3);
            for (std::size_t k = 0; k < kMeasuredCount; ++k) {
                bool noData = false;
                QCOMPARE(RegToFloat(data, k, noData), expected[k]);
            }
            QCOMPARE(instrument.measuredAt(t), expected);
        }
        // An hour's active energy: what the polls saw, summed finely.
        double energy = 0;
        constexpr double h = 0.05;
        for (double t = 0.0; t < 3600.0; t += h)
            energy += TotalPowerAt(t + h / 2, Calibration{}, moving(3)).p * h;
        QVERIFY2(nearRelative(instrument.metering().counters()[0], energy / 3600.0, 1e-3),
                 qPrintable(QString::number(instrument.metering().counters()[0])));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<bool>("isMoving");
        QTest::addColumn<std::uint32_t>("seed");
        QTest::newRow("steady by default") << QStringList{} << true << false << 1u;
        QTest::newRow("moving") << QStringList{"--moving"} << true << true << 1u;
        QTest::newRow("moving with a seed") << QStringList{"--seed", "42", "--moving"} << true << true << 42u;
        QTest::newRow("largest seed") << QStringList{"--moving", "--seed", "4294967295"} << true << true << 4294967295u;
        QTest::newRow("seed too large") << QStringList{"--seed", "4294967296"} << false << false << 1u;
        QTest::newRow("seed missing") << QStringList{"--moving", "--seed"} << false << true << 1u;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        QFETCH(bool, isMoving);
        QFETCH(std::uint32_t, seed);
        std::vector<QByteArray> texts{"tavro-sim"};
        for (const QString &a : arguments)
            texts.push_back(a.toUtf8());
        std::vector<const char *> argv;
        for (const QByteArray &a : texts)
            argv.push_back(a.constData());
        SimOptions options;
        std::string error;
        QCOMPARE(ParseOptions(int(argv.size()), argv.data(), options, error), valid);
        QCOMPARE(error.empty(), valid);
        QCOMPARE(options.instrument.motion.moving, isMoving);
        QCOMPARE(options.instrument.motion.seed, seed);
    }
};

QTEST_GUILESS_MAIN(TestMovingLoad)
#include "tst_moving_load.moc"
