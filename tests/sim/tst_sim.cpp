// The instrument simulator: its answers, its energy counters, profiles and clock, its framing of
// the line, its fault schedule, its wire timing and its command line without a pty; then round
// trips over a real pty.
#include "crc16.h"
#include "encoding.h"
#include "fault_schedule.h"
#include "frame_util.h"
#include "frames.h"
#include "information_channel.h"
#include "instrument.h"
#include "instrument_responder.h"
#include "line_rig.h"
#include "line_timing.h"
#include "sim_options.h"
#include "sim_process.h"

#include <QtTest>

#include <bit>
#include <cmath>

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

using namespace tavro;
using namespace tavro::sim;

namespace {

// Copies a byte vector into a QByteArray so that answers can be compared with QCOMPARE and sliced
// with left and mid. An empty vector gives an empty array, which is how a silent instrument shows
// up in the checks below.
QByteArray toBytes(const std::vector<std::uint8_t> &v)
{
    return QByteArray(reinterpret_cast<const char *>(v.data()), qsizetype(v.size()));
}

// A request as the program puts it on the line.
QByteArray frameOf(const TInquiry &request)
{
    // BuildRequest fills the buffer, CRC included, and returns how many bytes make the frame. Only
    // that many bytes go into the returned array, so the rest of the kFrameBufferSize buffer is
    // never read.
    std::uint8_t tx[kFrameBufferSize];
    return QByteArray(reinterpret_cast<char *>(tx), qsizetype(BuildRequest(tx, request)));
}

// A function-3 read of count registers from reg. Addresses advance by two per word, so 520 is the
// fifth word of the block at 512. Count is in words, so 62 registers from 0 cover addresses 0 to
// 123 and hold 31 floats.
QByteArray read03(int slave, int reg, int count)
{
    return frameOf(ReadRequest(std::uint16_t(slave), std::uint16_t(reg), std::uint16_t(count), RequestTag::Measure));
}

// A function-6 write of one word. An accepted write is answered with the request itself, byte for
// byte, so many checks compare the answer with the request.
QByteArray write06(int slave, int reg, int value)
{
    return frameOf(WordWrite(std::uint16_t(slave), std::uint16_t(reg), std::uint16_t(value), RequestTag::WordWrite));
}

// A function-16 write of a word list starting at reg. The accepted answer is the address, 0x10,
// the start and the count with a CRC, which w16answer in writeThenRead_data rebuilds.
QByteArray write16(int slave, int reg, const QList<std::uint16_t> &values)
{
    return frameOf(ListWrite(std::uint16_t(slave), std::uint16_t(reg),
                             std::vector<std::uint16_t>(values.begin(), values.end()), RequestTag::ListWrite));
}

// The single-float form of function 16. count goes into the header as the register count, but only
// one four-byte float follows. With count 8 the frame is 13 bytes and its byte count says 16 (see
// floatFormIsThirteenBytes).
QByteArray write16Float(int slave, int reg, int count, float value)
{
    return frameOf(
        FloatWrite(std::uint16_t(slave), std::uint16_t(reg), value, RequestTag::CalibValue, std::uint16_t(count)));
}

// A function-20 read of a run of records from a starting record of a file. The tests use file 0
// for 3-minute intervals and file 10 for 30-minute ones, which matches the interval lengths in
// expectedProfileAnswer.
QByteArray read20(int slave, int file, int record, int records)
{
    return frameOf(FileRead(std::uint16_t(slave), std::uint16_t(file), std::uint16_t(record), std::uint16_t(records),
                            RequestTag::Profile30min));
}

// Every call uses the same wall time, 1700000000, so only the uptime moves the measured values.
// Checks that need the clock, the counters or the profiles use askAt with a full Moment instead.
// The answer is empty when the instrument stays silent.
QByteArray ask(Instrument &instrument, const QByteArray &request, double uptime = 0.0)
{
    const Moment moment{uptime, 1700000000};
    return toBytes(
        instrument
            .handle(reinterpret_cast<const std::uint8_t *>(request.constData()), std::size_t(request.size()), moment)
            .bytes);
}

// The CRC-16 used here comes out zero when it runs over a frame together with its own two CRC
// bytes, so one pass over the whole frame checks it. Frames under four bytes cannot hold an
// address, a function and a CRC, so they are rejected before the call.
bool crcGood(const QByteArray &frame)
{
    return frame.size() >= 4 &&
           CalcCRC16(reinterpret_cast<const std::uint8_t *>(frame.constData()), std::size_t(frame.size())) == 0;
}

// The words of a good function-3 answer.
QList<std::uint16_t> answerWords(const QByteArray &answer)
{
    QList<std::uint16_t> words;
    // An exception answer carries 0x83 in its function byte, so it fails this check and yields an
    // empty list rather than its code byte.
    if (answer.size() < 5 || answer[1] != 0x03)
        return words;
    // The data starts after the address, function and byte count, and it stops before the two CRC
    // bytes. A 129-byte answer leaves 124 bytes, which read as 62 words.
    const RegisterData data(reinterpret_cast<const std::uint8_t *>(answer.constData()) + 3,
                            std::size_t(answer.size() - 5));
    for (std::size_t i = 0; i < data.size() / 2; ++i)
        words.append(RegToWord(data, i));
    return words;
}

// Slices the answer the same way as answerWords, but takes four bytes per value, so the measured
// block gives 31 floats. The no-data flag from RegToFloat is dropped. Callers pass only answers
// they expect to hold floats.
QList<float> answerFloats(const QByteArray &answer)
{
    QList<float> values;
    const RegisterData data(reinterpret_cast<const std::uint8_t *>(answer.constData()) + 3,
                            std::size_t(answer.size() - 5));
    for (std::size_t k = 0; k < data.size() / 4; ++k) {
        bool noData = false;
        values.append(RegToFloat(data, k, noData));
    }
    return values;
}

// True when a and b differ by at most tolerance times the larger of the two magnitudes. For
// example, 230 and 230.0001 with 1e-6 have a bound of 0.00023, so they count as near. Two zeros
// count as near because 0 <= 0.
bool nearRelative(double a, double b, double tolerance)
{
    return std::abs(a - b) <= tolerance * std::max(std::abs(a), std::abs(b));
}

// Reads the whole measured block, 62 registers from address 0, as floats at the given uptime,
// using ask's fixed wall time.
QList<float> measuredAt(Instrument &instrument, double uptime)
{
    return answerFloats(ask(instrument, read03(1, 0, 62), uptime));
}

// The current output value as read back from 1920 + 12 x limit + 4 x output.
float outputValue(Instrument &instrument, int limit, int output)
{
    // Each limit takes 12 addresses and each output takes 4, one float apiece. For example, limit
    // 1 and output index 2 read from 1920 + 12 + 8 = 1940.
    const QList<float> v = answerFloats(ask(instrument, read03(1, 1920 + 12 * limit + 4 * output, 2)));
    // Gives NaN when no value came back, such as after an exception. A later comparison with a
    // number then fails instead of indexing an empty list.
    return v.isEmpty() ? std::nanf("") : v[0];
}

int exceptionCode(const QByteArray &answer)
{
    // An exception answer is exactly five bytes: the address, the function with 0x80 set, the code
    // and two CRC bytes. Any other answer gives 0, and that includes silence and normal answers.
    // The data rows use 0 to mean "accepted".
    return answer.size() == 5 && (quint8(answer[1]) & 0x80) ? quint8(answer[2]) : 0;
}

// The simulator's line as a client holds it: raw bytes over the pseudo-terminal.
class PtyClient {
public:
    // O_NOCTTY keeps the pty from becoming the process's controlling terminal. O_NONBLOCK lets
    // receive wait with poll under its own deadline. A failed open leaves fd_ negative, which
    // isOpen reports.
    explicit PtyClient(const QString &path)
        : fd_(::open(path.toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK))
    {
    }
    // Closes only a descriptor that was actually opened. Copying is deleted, so exactly one object
    // owns the descriptor and closes it.
    ~PtyClient()
    {
        if (fd_ >= 0)
            ::close(fd_);
    }
    PtyClient(const PtyClient &) = delete;
    PtyClient &operator=(const PtyClient &) = delete;

    bool isOpen() const { return fd_ >= 0; }
    // True only when one write call took every byte. Because the descriptor is nonblocking, a
    // short write and an error both count as a failure.
    bool send(const QByteArray &bytes) const
    {
        return ::write(fd_, bytes.constData(), std::size_t(bytes.size())) == ssize_t(bytes.size());
    }
    // What arrives until there are at least n bytes; timeoutMs only bounds a line that stays quiet.
    QByteArray receive(qsizetype n, int timeoutMs = 5000) const
    {
        QByteArray bytes;
        const QDeadlineTimer deadline(timeoutMs);
        // Keeps reading until n bytes have arrived or the deadline passes. A single read can bring
        // more than n bytes, and all of them are kept. That is why continuous-stream checks test
        // with >= rather than comparing exact lengths.
        while (bytes.size() < n && !deadline.hasExpired()) {
            pollfd pfd{fd_, POLLIN, 0};
            // The wait is at least 1 ms, so a deadline that has almost run out still gives poll a
            // positive timeout. A timeout or an interrupted poll loops back to the deadline check.
            if (::poll(&pfd, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            // Takes up to 512 bytes per read. A read that returns zero or an error, such as EAGAIN
            // after a wakeup without data, adds nothing.
            char buffer[512];
            const ssize_t got = ::read(fd_, buffer, sizeof buffer);
            if (got > 0)
                bytes.append(buffer, got);
        }
        return bytes;
    }

private:
    int fd_;
};

// Builds a C-style argv with "tavro-sim" as the program name, followed by the given arguments.
// argStore owns the UTF-8 bytes and is filled completely before any pointer is taken, so every
// pointer in argv stays valid through ParseOptions. valid reports the parse result and error holds
// its message.
SimOptions parseArguments(const QStringList &arguments, bool &valid, std::string &error)
{
    std::vector<QByteArray> argStore{"tavro-sim"};
    for (const auto &a : arguments)
        argStore.push_back(a.toUtf8());
    std::vector<const char *> argv;
    for (const auto &a : argStore)
        argv.push_back(a.constData());
    SimOptions options;
    valid = ParseOptions(int(argv.size()), argv.data(), options, error);
    return options;
}

// A default configuration with only the version word changed. mainBlock uses it to see which words
// each version offers.
InstrumentConfig configWithVersion(int version)
{
    InstrumentConfig config;
    config.version = std::uint16_t(version);
    return config;
}

// Works like ask, but the caller picks both the uptime and the wall time. The clock, the counters,
// the clearing date and the profiles all depend on the wall time.
QByteArray askAt(Instrument &instrument, const QByteArray &request, const Moment &moment)
{
    return toBytes(
        instrument
            .handle(reinterpret_cast<const std::uint8_t *>(request.constData()), std::size_t(request.size()), moment)
            .bytes);
}

// Reads count words from reg at the given moment and widens them to int, so they compare directly
// with QList<int> data rows. An exception answer gives an empty list.
QList<int> wordsAt(Instrument &instrument, int reg, int count, const Moment &moment)
{
    QList<int> words;
    for (auto w : answerWords(askAt(instrument, read03(1, reg, count), moment)))
        words.append(w);
    return words;
}

// Reads the four energy counters as eight registers from 2560. countersGrow shows their order: A+
// at index 0, A- at 1, R+ at 2 and R- at 3. A- and R- stay at zero for this load.
QList<float> countersAt(Instrument &instrument, const Moment &moment)
{
    return answerFloats(askAt(instrument, read03(1, 2560, 8), moment));
}

// The local time zone for as long as it lives, by a POSIX rule, so no zone files are needed.
class LocalZone {
public:
    // Records whether TZ was set and what it held before replacing it. tzset makes the C library
    // reread TZ, so local-time conversions follow the new rule straight away.
    explicit LocalZone(const char *rule) : had_(qEnvironmentVariableIsSet("TZ")), old_(qgetenv("TZ"))
    {
        qputenv("TZ", rule);
        tzset();
    }
    ~LocalZone()
    {
        // Puts TZ back as it was, or unsets it if it was unset before. Calling tzset again makes
        // later cases see the earlier zone.
        if (had_)
            qputenv("TZ", old_);
        else
            qunsetenv("TZ");
        tzset();
    }
    // Not copyable, so the environment is restored exactly once.
    LocalZone(const LocalZone &) = delete;
    LocalZone &operator=(const LocalZone &) = delete;

private:
    bool had_;
    QByteArray old_;
};

// Central Europe: summer time from the last Sunday of March, 01:00 UTC, to the last Sunday of
// October, 01:00 UTC. Moscow: three hours ahead of UTC all year.
constexpr const char *kBerlin = "CET-1CEST,M3.5.0,M10.5.0/3";
constexpr const char *kMoscow = "MSK-3";

// 2024-01-15 10:47:10 in Moscow (07:47:10 UTC): the newest 3-minute interval starts at 10:45:00,
// the newest 30-minute one at 10:30:00.
constexpr std::time_t kJanuaryRead = 1705304830;
// 2024-03-31 02:10:00 UTC, 04:10 summer time in Berlin, an hour after the change.
constexpr std::time_t kSpringRead = 1711851000;
// 2024-10-27 01:10:00 UTC, 02:10 winter time in Berlin, ten minutes after the change back.
constexpr std::time_t kAutumnRead = 1729991400;

// The load's active and reactive energy between two uptimes, in W·s, by Simpson's rule over the
// measured values in half-second steps.
std::pair<double, double> referenceEnergy(double from, double to, const Calibration &calibration = {})
{
    // Also returns zeros for an empty or backward span, and for NaN bounds, because the negated
    // comparison is true for NaN. Profile intervals that lie entirely before the switching on or
    // the clearing rely on this to come out as zero.
    if (!(to > from))
        return {0.0, 0.0};
    // Simpson's rule needs an even number of steps. Twice the span's whole seconds gives an even
    // count and keeps each step at most half a second. From 0 to 60 this gives 120 steps of 0.5 s;
    // from 600 to 600.25 it gives 2 steps of 0.125 s.
    const int steps = 2 * int(std::ceil((to - from)));
    const double h = (to - from) / steps;
    double p = 0, q = 0;
    for (int n = 0; n <= steps; ++n) {
        // The weights run 1, 4, 2, 4, ..., 2, 4, 1: the two ends take 1, odd steps take 4 and
        // inner even steps take 2.
        const double weight = n == 0 || n == steps ? 1 : n % 2 ? 4 : 2;
        // Uses the same MeasuredAt model and calibration that the instrument measures with. When a
        // calibration is passed, the reference includes its gains and trims.
        const auto v = MeasuredAt(from + n * h, calibration);
        p += weight * double(v[kP]);
        q += weight * double(v[kQ]);
    }
    // The weighted sum times h/3 is the integral of power over time, in W·s. Callers divide by
    // 3600 to get Wh and varh, or by the interval length to get mean power.
    return {p * h / 3, q * h / 3};
}

// An instrument switched on at onAt, cleared at clearAt: by the clear command while it ran, or
// before it was switched on (as its state file brings back).
void switchOnAndClear(Instrument &instrument, std::time_t onAt, std::time_t clearAt)
{
    // When the clearing falls at or after the switching on, it is sent as a 538 write of 0. It is
    // sent at the instrument's own uptime at that wall time, clearAt - onAt seconds, and the
    // accepted answer echoes the request. The write uses the instrument's current address, so an
    // instrument at number 12 is cleared too.
    if (clearAt >= onAt) {
        const QByteArray clear = write06(instrument.address(), 538, 0);
        QCOMPARE(askAt(instrument, clear, Moment{double(clearAt - onAt), clearAt}), clear);
    } else {
        // Otherwise the clearing lies before the instrument's start, so it arrives as a state-file
        // line. RestoreState returns how many lines it took, which must be exactly 1. A failing
        // QCOMPARE here only returns from this helper, which is why callers check
        // QTest::currentTestFailed afterwards.
        QCOMPARE(instrument.RestoreState("cleared " + std::to_string(clearAt) + "\n"), std::size_t(1));
    }
}

// The four bytes of a value in an answer, if they hold the expected value to a millionth; the
// expected value's own bytes otherwise, so that a comparison of whole answers shows the miss.
QByteArray valueBytes(const QByteArray &actual, double expected)
{
    // A slice that ran past the end of the answer is shorter than four bytes. It falls through and
    // gives the expected bytes.
    if (actual.size() == 4) {
        const RegisterData data(reinterpret_cast<const std::uint8_t *>(actual.constData()), 4);
        bool noData = false;
        const double got = RegToFloat(data, 0, noData);
        // The tolerance is one millionth of the expected value. An expected 3.1 (kW) accepts
        // deviations up to 3.1e-6. An expected value of exactly zero accepts only an exact zero.
        if (std::abs(got - expected) <= 1e-6 * std::abs(expected))
            return actual;
    }
    // FloatToBytes writes the expected float in the instrument's byte order. When a value misses,
    // the comparison of whole answers then shows exactly which four bytes differ.
    std::uint8_t b[4];
    FloatToBytes(float(expected), b);
    return QByteArray(reinterpret_cast<const char *>(b), 4);
}

// What a profile answer should be: its first five bytes, then per record the mean powers over the
// part of the interval after the clearing and the switching on (in kW, worked out here) and the
// status word; the CRC. The values are taken from the answer where they agree.
QByteArray expectedProfileAnswer(const QByteArray &answer, const QByteArray &head, int file, int first,
                                 const QList<int> &statuses, std::time_t readAt, std::time_t onAt, std::time_t clearAt)
{
    // The interval is 180 s for file 0 and 1800 s for any other file, which in these cases means
    // file 10.
    const std::time_t length = file == 0 ? 180 : 1800;
    // The start of the running interval. kJanuaryRead is 10:47:10 Moscow time, and the three-hour
    // offset is a whole number of both lengths. So newest is 130 s back for file 0 and 1030 s back
    // for file 10.
    const std::time_t newest = readAt - readAt % length;
    QByteArray expected = head;
    for (qsizetype i = 0; i < statuses.size(); ++i) {
        // Record i of the answer is interval first + i, counted back from the running interval at
        // index 0.
        const std::time_t start = newest - (first + i) * length;
        // Energy counts only after the latest of three times: the interval start, the clearing and
        // the switching on. The running interval stops at the read. An interval that lies wholly
        // before the clearing or the switching on gets from >= to, and so zero energy.
        const double from = double(std::max({start, clearAt, onAt}));
        const double to = double(std::min(start + length, readAt));
        // referenceEnergy works in uptime, so both wall times are shifted back by the switching-on
        // time.
        const auto [p, q] = referenceEnergy(from - double(onAt), to - double(onAt));
        // The energy is divided by the full interval length even when only part of the interval
        // had energy, then by 1000 to give kW. The two zeros are the reverse active and reactive
        // directions, which this load never feeds.
        const double power[4] = {p / double(length) / 1000, 0.0, q / double(length) / 1000, 0.0};
        for (int k = 0; k < 4; ++k)
            expected += valueBytes(answer.mid(5 + 18 * i + 4 * k, 4), power[k]);
        // The status word goes high byte first; profileSeasons reads it back the same way.
        expected += test::bytes({statuses[i] >> 8, statuses[i] & 0xFF});
    }
    return test::withCrc(expected);
}

} // namespace

// Each private slot runs as one Qt Test case. A slot named x_data supplies rows that x reads with
// QFETCH, one run per row.
class TestSim : public QObject {
    Q_OBJECT
private slots:
    void measuredValuesAreConsistent_data()
    {
        QTest::addColumn<double>("uptime");
        // The uptimes are the start, a fraction of a second in, two minutes, and just over a day.
        // The checks must hold wherever the drift has taken the values.
        QTest::newRow("start") << 0.0;
        QTest::newRow("7.3 s") << 7.3;
        QTest::newRow("2 min") << 120.0;
        QTest::newRow("a day") << 86400.5;
    }
    void measuredValuesAreConsistent()
    {
        QFETCH(double, uptime);
        Instrument instrument{InstrumentConfig{}};
        const QByteArray answer = ask(instrument, read03(1, 0, 62), uptime);
        // 129 bytes are the address, the function, the byte count 124, 31 floats in 124 bytes, and
        // a two-byte CRC.
        QCOMPARE(answer.size(), 129);
        QVERIFY(crcGood(answer));
        QCOMPARE(answer.left(3), test::bytes({0x01, 0x03, 124}));
        const QList<float> v = answerFloats(answer);
        QCOMPARE(v.size(), 31);

        // Uses an absolute tolerance here, unlike nearRelative.
        auto near = [](double a, double b, double tolerance) { return std::abs(a - b) <= tolerance; };
        for (int k = 0; k < 3; ++k) {
            const double u = v[kUa + k], i = v[kIa + k], p = v[kPa + k], q = v[kQa + k], s = v[kSa + k];
            QVERIFY2(u > 225 && u < 235, qPrintable(QString::number(u)));
            QVERIFY2(i > 4.8 && i < 5.3, qPrintable(QString::number(i)));
            QVERIFY(near(s, u * i, 0.01));
            QVERIFY(near(s * s, p * p + q * q, 1e-4 * s * s));
            QVERIFY(p > 0 && q > 0);
            QVERIFY(near(v[kKpa + k], p / s, 1e-5));
        }
        // The totals are the sums of the phases, and the total power factor is the total P over
        // the total S.
        QVERIFY(near(v[kP], v[kPa] + v[kPb] + v[kPc], 0.01));
        QVERIFY(near(v[kQ], v[kQa] + v[kQb] + v[kQc], 0.01));
        QVERIFY(near(v[kS], v[kSa] + v[kSb] + v[kSc], 0.01));
        QVERIFY(near(v[kKp], v[kP] / v[kS], 1e-5));
        QVERIFY(near(v[kF], 50.0, 0.05));
        QVERIFY(near(v[kUfMean], (v[kUa] + v[kUb] + v[kUc]) / 3.0, 0.001));
        QVERIFY(near(v[kIMean], (v[kIa] + v[kIb] + v[kIc]) / 3.0, 0.0001));
        QVERIFY(near(v[kUlMean], (v[kUab] + v[kUbc] + v[kUca]) / 3.0, 0.001));
        // Each line voltage is within 1 % of √3 times the mean phase voltage, about 1.732 × 230 ≈
        // 398 V.
        for (std::size_t k = kUab; k <= kUca; ++k)
            QVERIFY2(near(v[k] / (std::sqrt(3.0) * v[kUfMean]), 1.0, 0.01), qPrintable(QString::number(v[k])));
        // The zero-sequence voltage and current are small and never negative.
        QVERIFY(v[kU0] >= 0 && v[kU0] < 2.0);
        QVERIFY(v[kI0] >= 0 && v[kI0] < 0.5);
    }

    void measuredValuesDriftSlowly()
    {
        // Consecutive polls a second apart see nearly the same values; over a minute they move.
        for (double t : {0.0, 10.0, 33.3, 71.0}) {
            const auto a = MeasuredAt(t);
            const auto b = MeasuredAt(t + 1.0);
            // Near zero, a bound of 0.5 % of the value itself would be too tight, so U0 and I0 are
            // left to their absolute bounds in measuredValuesAreConsistent.
            for (std::size_t k = 0; k < kMeasuredCount; ++k)
                if (k != kU0 && k != kI0)
                    QVERIFY2(std::abs(a[k] - b[k]) <= 0.005 * std::abs(a[k]), qPrintable(QString::number(k)));
        }
        const auto a = MeasuredAt(0.0);
        const auto later = MeasuredAt(10.0);
        // Ten seconds apart, these five values must differ, so the model is not constant.
        for (std::size_t k : {kUa, kIa, kPa, kQa, kF})
            QVERIFY2(a[k] != later[k], qPrintable(QString::number(k)));
    }

    void partOfTheMeasuredBlock()
    {
        Instrument instrument{InstrumentConfig{}};
        // Every read here uses uptime 3.0, so every slice comes from the same set of values.
        const QByteArray all = ask(instrument, read03(1, 0, 62), 3.0);
        // Byte addressing: Ub is the single at address 4, its low word at 6.
        QCOMPARE(ask(instrument, read03(1, 4, 2), 3.0).mid(3, 4), all.mid(3 + 4, 4));
        // A single register gives the two bytes at the same offset as its address within the
        // block's data.
        QCOMPARE(ask(instrument, read03(1, 6, 1), 3.0).mid(3, 2), all.mid(3 + 6, 2));
        // Address 1 would start in the middle of a value, so it is refused with exception 2.
        QCOMPARE(ask(instrument, read03(1, 1, 1)), test::withCrc(test::bytes({0x01, 0x83, 0x02})));
    }

    void mainBlock_data()
    {
        QTest::addColumn<int>("version");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("words"); // empty: exception 2
        // 534 repeats the output variant of 530; 532 the output limit, none at first.
        QTest::newRow("17 words") << 238 << 17
                                  << QList<int>{238, 31, 1, 2, 3456, 12, 9600, 0, 0, 1, 0, 1, 0, 0, 1, 9600, 0};
        // Versions 238 and 200 both answer all 17 words, while 199 answers 10 words and refuses
        // 17. The first word always reads back as the version itself.
        QTest::newRow("version 200") << 200 << 17
                                     << QList<int>{200, 31, 1, 2, 3456, 12, 9600, 0, 0, 1, 0, 1, 0, 0, 1, 9600, 0};
        QTest::newRow("10 words") << 199 << 10 << QList<int>{199, 31, 1, 2, 3456, 12, 9600, 0, 0, 1};
        QTest::newRow("old version has no port 2") << 199 << 17 << QList<int>{};
        // 0x012C is 300, but its low byte, 0x2C, is 44. That is below 200, so the 17-word read is
        // refused as it would be for an old version.
        QTest::newRow("only the low byte counts") << 0x012C << 17 << QList<int>{};
        // 19 words would run past the 17-word block, which ends before 546.
        QTest::newRow("past the block") << 238 << 19 << QList<int>{};
    }
    void mainBlock()
    {
        QFETCH(int, version);
        QFETCH(int, count);
        QFETCH(QList<int>, words);
        Instrument instrument(configWithVersion(version));
        const QByteArray answer = ask(instrument, read03(1, 512, count));
        if (words.isEmpty()) {
            QCOMPARE(answer, test::withCrc(test::bytes({0x01, 0x83, 0x02})));
            return;
        }
        // The answer is 5 + 2·count bytes: three head bytes, two per word, and two CRC bytes.
        QCOMPARE(answer.size(), 5 + 2 * count);
        QVERIFY(crcGood(answer));
        QList<int> got;
        for (auto w : answerWords(answer))
            got.append(w);
        QCOMPARE(got, words);
    }

    void otherBlocks_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("words");
        // The display lines and setpoints start at zero.
        QTest::newRow("display lines") << 1024 << 6 << QList<int>{0, 0, 0, 0, 0, 0};
        QTest::newRow("setpoints") << 2816 << 6 << QList<int>{0, 0, 0, 0, 0, 0};
        // 130.0 = 43020000, 100.0 = 42C80000, 6.5 = 40D00000, 5.0 = 40A00000
        QTest::newRow("transformers") << 2048 << 8 << QList<int>{0x4302, 0, 0x42C8, 0, 0x40D0, 0, 0x40A0, 0};
        // 546 holds a single word, which reads 0 at the start.
        QTest::newRow("phase-B method") << 546 << 1 << QList<int>{0};
    }
    void otherBlocks()
    {
        QFETCH(int, reg);
        QFETCH(int, count);
        QFETCH(QList<int>, words);
        Instrument instrument{InstrumentConfig{}};
        QList<int> got;
        for (auto w : answerWords(ask(instrument, read03(1, reg, count))))
            got.append(w);
        QCOMPARE(got, words);
    }

    void writeThenRead_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("expectedAnswer");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        // Builds the function-16 acknowledgement: address 1, 0x10, and the start and count high
        // byte first, with a CRC.
        const auto w16answer = [](int reg, int count) {
            return test::withCrc(test::bytes({0x01, 0x10, reg >> 8, reg & 0xFF, count >> 8, count & 0xFF}));
        };
        // Function-6 writes are answered with the request itself, so the request and the expected
        // answer are the same bytes.
        const QByteArray brightness = write06(1, 518, 4);
        QTest::newRow("brightness") << brightness << brightness << 518 << QList<int>{4};
        // Speeds are written as a position in a list and read back in baud: position 5 reads 38400
        // and position 4 reads 19200.
        const QByteArray speed1 = write06(1, 524, 5);
        QTest::newRow("port 1 speed by list position") << speed1 << speed1 << 524 << QList<int>{38400};
        const QByteArray speed2 = write06(1, 542, 4);
        QTest::newRow("port 2 speed by list position") << speed2 << speed2 << 542 << QList<int>{19200};
        const QByteArray mode = write06(1, 540, 0);
        QTest::newRow("port 2 mode") << mode << mode << 540 << QList<int>{0};
        // The scheme is written 0 three-wire / 1 four-wire and read 0 four-wire / else three-wire.
        const QByteArray fourWire = write06(1, 528, 1);
        QTest::newRow("scheme four-wire") << fourWire << fourWire << 528 << QList<int>{0};
        const QByteArray threeWire = write06(1, 528, 0);
        QTest::newRow("scheme three-wire") << threeWire << threeWire << 528 << QList<int>{1};
        // A three-word list leaves the other three display lines at 0.
        QTest::newRow("display lines") << write16(1, 1024, {3, 7, 25}) << w16answer(1024, 3) << 1024
                                       << QList<int>{3, 7, 25, 0, 0, 0};
        QTest::newRow("setpoints") << write16(1, 2816, {1, 2, 3, 4, 5, 6}) << w16answer(2816, 6) << 2816
                                   << QList<int>{1, 2, 3, 4, 5, 6};
        // Written high part first, read back with the low part first.
        QTest::newRow("device number") << write16(1, 520, {12, 3456}) << w16answer(520, 2) << 520
                                       << QList<int>{3456, 12};
        // The single-float form with Count 8: byte count 16 but only four value bytes.
        QTest::newRow("float with count 8") << write16Float(1, 2052, 8, 200.0f) << w16answer(2052, 8) << 2048
                                            << QList<int>{0x4302, 0, 0x4348, 0, 0x40D0, 0, 0x40A0, 0};
        // 2060 is the fourth transformer float, since 2048 + 12. Reading from 2056 gives the
        // untouched third float first and then the written 1.0. Likewise, the count-8 row writes
        // at 2052, the second float, so only words 2 and 3 of the eight change.
        QTest::newRow("float with count 2")
            << write16Float(1, 2060, 2, 1.0f) << w16answer(2060, 2) << 2056 << QList<int>{0x40D0, 0, 0x3F80, 0};
    }
    void writeThenRead()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, expectedAnswer);
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        Instrument instrument{InstrumentConfig{}};
        // The answer must match before the value is read back.
        QCOMPARE(ask(instrument, request), expectedAnswer);
        QList<int> got;
        // Reads as many words as the row lists, starting at the row's address, on the same
        // instrument.
        for (auto w : answerWords(ask(instrument, read03(1, reg, int(words.size())))))
            got.append(w);
        QCOMPARE(got, words);
    }

    void floatFormIsThirteenBytes()
    {
        // The frame holds the address, the function, two address bytes, two count bytes, the byte
        // count, one four-byte float and the CRC: 1+1+2+2+1+4+2 = 13.
        const QByteArray request = write16Float(1, 2048, 8, 100.0f);
        QCOMPARE(request.size(), 13);
        // Byte 6 is the byte count, 2 × 8 = 16, even though only four value bytes follow.
        QCOMPARE(quint8(request[6]), quint8(16));
    }

    void exceptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("code"); // 0: a normal answer
        const QStringList none;
        // Rows without arguments use a default instrument. code is the exception the answer must
        // carry, and 0 means a normal answer.
        QTest::newRow("read unknown address") << none << read03(1, 3000, 1) << 2;
        // The measured block ends at address 123. Four words from 120 would need bytes up to 127,
        // so the read is refused.
        QTest::newRow("read running past the measured block") << none << read03(1, 120, 4) << 2;
        QTest::newRow("write unknown address") << none << write06(1, 3000, 1) << 2;
        // The version at 512 and the measured values from 0 cannot be written.
        QTest::newRow("write the version") << none << write06(1, 512, 1) << 2;
        QTest::newRow("write a measured value") << none << write06(1, 0, 1) << 2;
        // The setpoint block covers 2816 to 2827. Three words from 2824 would run to 2829, so the
        // whole write is refused.
        QTest::newRow("list write partly unknown") << none << write16(1, 2824, {1, 2, 3}) << 2;
        // Function 4 is not served, which gives exception 1.
        QTest::newRow("unknown function") << none << test::withCrc(test::bytes({0x01, 0x04, 0, 0, 0, 2})) << 1;
        // A read of zero registers has a bad quantity, which gives exception 3.
        QTest::newRow("read of no registers") << none << read03(1, 512, 0) << 3;
        // Logical numbers 1 to 247 are taken; 0 and 248 are refused with 68.
        QTest::newRow("logical number 0") << none << write06(1, 516, 0) << 68;
        QTest::newRow("logical number 248") << none << write06(1, 516, 248) << 68;
        QTest::newRow("logical number 247") << none << write06(1, 516, 247) << 0;
        // Each of these coded settings refuses the value shown with 69.
        QTest::newRow("speed position 6") << none << write06(1, 524, 6) << 69;
        QTest::newRow("port 2 speed position 6") << none << write06(1, 542, 6) << 69;
        QTest::newRow("port 2 mode 2") << none << write06(1, 540, 2) << 69;
        QTest::newRow("scheme 2") << none << write06(1, 528, 2) << 69;
        QTest::newRow("power code 6") << none << write06(1, 641, 6) << 69;
        QTest::newRow("output step code 6") << none << write06(1, 643, 6) << 69;
        QTest::newRow("one bad word refuses the list") << none << write16(1, 538, {1, 2, 0}) << 69;
        // A display line is a plain word with no range, so even 0xFFFF is taken.
        QTest::newRow("a plain word takes any value") << none << write16(1, 1024, {0xFFFF}) << 0;
        // File 5 does not exist, which gives 2.
        QTest::newRow("unknown file") << none << read20(1, 5, 0, 1) << 2;
        // A read of zero records or of 16 records at once gives 3.
        QTest::newRow("file of no records") << none << read20(1, 10, 0, 0) << 3;
        QTest::newRow("file of 16 records") << none << read20(1, 0, 0, 16) << 3;
        // Hand-built function-20 requests whose lengths do not match a whole record request also
        // get 3.
        QTest::newRow("file length not whole records")
            << none << test::withCrc(test::bytes({0x01, 0x14, 0x0C, 0, 0, 0, 0, 0, 7})) << 3;
        QTest::newRow("file request with another byte count")
            << none << test::withCrc(test::bytes({0x01, 0x14, 0x07, 0, 0, 0, 0, 0, 80})) << 3;
        // --exception takes address:code. It forces the code on a read that covers 2818 and on a
        // float write at 2048 that covers 0x802, which is 2050.
        QTest::newRow("forced on a read") << QStringList{"--exception", "2818:7"} << read03(1, 2816, 6) << 7;
        QTest::newRow("forced on a float write")
            << QStringList{"--exception", "0x802:70"} << write16Float(1, 2048, 8, 1.0f) << 70;
        // A read of the display lines at 1024 does not cover 2818, so it is answered normally.
        QTest::newRow("forced elsewhere") << QStringList{"--exception", "2818:7"} << read03(1, 1024, 6) << 0;
    }
    void exceptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        SimOptions options;
        std::string error;
        // Builds argv the same way as parseArguments, with the program name first. The instrument
        // is then built from the parsed options, so the forced exceptions take effect.
        std::vector<QByteArray> argStore{"tavro-sim"};
        for (const auto &a : arguments)
            argStore.push_back(a.toUtf8());
        std::vector<const char *> argv;
        for (const auto &a : argStore)
            argv.push_back(a.constData());
        QVERIFY(ParseOptions(int(argv.size()), argv.data(), options, error));
        Instrument instrument(options.instrument);
        const QByteArray answer = ask(instrument, request);
        // For code 0 the check only asks for a good CRC and the request's own function in the
        // answer.
        if (code == 0) {
            QVERIFY(crcGood(answer));
            QCOMPARE(quint8(answer[1]), quint8(request[1]));
        } else {
            // A refusal is five bytes: address 1, the function with 0x80 set, the code, and the
            // CRC.
            QCOMPARE(answer, test::withCrc(test::bytes({0x01, quint8(request[1]) | 0x80, code})));
        }
    }

    void silentAnswers_data()
    {
        QTest::addColumn<QByteArray>("request");
        QByteArray badCrc = read03(1, 0, 62);
        // Byte 7 is the second CRC byte, so one flipped bit makes the check fail.
        badCrc[7] = char(badCrc[7] ^ 0x40);
        QTest::newRow("other slave") << read03(2, 0, 62);
        // Address 0 is a broadcast and gets no answer.
        QTest::newRow("broadcast") << read03(0, 0, 62);
        QTest::newRow("bad CRC") << badCrc;
        // Two bytes cannot hold a frame.
        QTest::newRow("too short") << QByteArray("\x01\x03", 2);
    }
    void silentAnswers()
    {
        QFETCH(QByteArray, request);
        Instrument instrument{InstrumentConfig{}};
        // Nothing comes back at all, not even an exception answer.
        QVERIFY(ask(instrument, request).isEmpty());
    }

    void newLogicalNumberAnswersFromNowOn()
    {
        Instrument instrument{InstrumentConfig{}};
        const QByteArray request = write06(1, 516, 9);
        // The answer to the change still comes from number 1 and echoes the request. From then on,
        // only number 9 is answered.
        QCOMPARE(ask(instrument, request), request);
        QCOMPARE(instrument.address(), std::uint8_t(9));
        QVERIFY(ask(instrument, read03(1, 516, 1)).isEmpty());
        QCOMPARE(answerWords(ask(instrument, read03(9, 516, 1))), QList<std::uint16_t>{9});
    }

    void settingsSurviveARestart()
    {
        Instrument before{InstrumentConfig{}};
        QVERIFY(!ask(before, write06(1, 518, 1)).isEmpty());
        QVERIFY(!ask(before, write06(1, 524, 5)).isEmpty());
        QVERIFY(!ask(before, write16(1, 2816, {130, 0, 120, 0xFF88, 100, 0})).isEmpty());
        QVERIFY(!ask(before, write16Float(1, 2052, 8, 57.5f)).isEmpty());
        // The number change comes last, so every earlier write still reaches address 1.
        QVERIFY(!ask(before, write06(1, 516, 9)).isEmpty());

        // Junk, unknown and read-only words and impossible values are skipped, never taken.
        const std::string saved = before.SaveState() + "junk\n512 999\n9999 1\n542 1234\n516 300\n";
        Instrument after{InstrumentConfig{}};
        // RestoreState returns how many lines it took. With the junk appended, it must take
        // exactly as many lines as a clean restore, so no junk line counted.
        QCOMPARE(after.RestoreState(saved), before.RestoreState(before.SaveState()));
        // The logical number comes back as 9 and the speed as 38400. The later 516 300 line did
        // not override them.
        QCOMPARE(after.address(), std::uint8_t(9));
        QCOMPARE(after.port1Speed(), 38400u);
        QVERIFY(ask(after, read03(1, 518, 1)).isEmpty()); // the old number is not answered any more
        // The main block, the setpoints and the transformer floats read the same from both
        // instruments at the new number.
        QCOMPARE(ask(after, read03(9, 512, 17)), ask(before, read03(9, 512, 17)));
        QCOMPARE(ask(after, read03(9, 2816, 6)), ask(before, read03(9, 2816, 6)));
        QCOMPARE(ask(after, read03(9, 2048, 8)), ask(before, read03(9, 2048, 8)));
    }

    void referenceCalibratesItsChannel_data()
    {
        // The slot's reference float is written at 1792 + 4 × slot.
        QTest::addColumn<int>("slot");
        QTest::addColumn<int>("calibrated"); // the measured value the slot calibrates
        QTest::addColumn<float>("reference");
        QTest::addColumn<QList<int>>("following"); // values that scale with it
        QTest::addColumn<QList<int>>("untouched");
        // A phase voltage or current slot scales that phase's P, Q and S. The other phases and the
        // power factor stay as they were.
        QTest::newRow("Ua") << 0 << int(kUa) << 231.5f << QList<int>{kPa, kQa, kSa} << QList<int>{kUb, kIa, kKpa};
        QTest::newRow("Ub") << 1 << int(kUb) << 228.0f << QList<int>{kPb, kQb, kSb} << QList<int>{kUa, kIb};
        QTest::newRow("Uc") << 2 << int(kUc) << 230.0f << QList<int>{kPc, kQc, kSc} << QList<int>{kUa, kIc};
        // The line-voltage slots change only their own line voltage and none of the powers.
        QTest::newRow("Uab") << 3 << int(kUab) << 400.0f << QList<int>{} << QList<int>{kUa, kUbc, kPa, kP};
        QTest::newRow("Ubc") << 4 << int(kUbc) << 395.0f << QList<int>{} << QList<int>{kUb, kUab, kP};
        // Slot 5 is left out, because 1812 is refused in refusedReferenceChangesNothing. The
        // current slots run from 6 to 8.
        QTest::newRow("Ia") << 6 << int(kIa) << 5.0f << QList<int>{kPa, kQa, kSa} << QList<int>{kUa, kIb, kKpa};
        QTest::newRow("Ib") << 7 << int(kIb) << 4.5f << QList<int>{kPb, kQb, kSb} << QList<int>{kIa, kUb};
        QTest::newRow("Ic") << 8 << int(kIc) << 5.5f << QList<int>{kPc, kQc, kSc} << QList<int>{kIa, kUc};
    }
    void referenceCalibratesItsChannel()
    {
        QFETCH(int, slot);
        QFETCH(int, calibrated);
        QFETCH(float, reference);
        QFETCH(QList<int>, following);
        QFETCH(QList<int>, untouched);
        constexpr double at = 12.0, later = 47.5;
        Instrument instrument{InstrumentConfig{}};
        const QList<float> before = measuredAt(instrument, at);
        const QByteArray request = write16Float(1, 1792 + 4 * slot, 2, reference);
        // 1792 is 0x0700, so the acknowledgement's start bytes are 0x07 and 4 × slot, with a count
        // of 2.
        QCOMPARE(ask(instrument, request, at), test::withCrc(test::bytes({0x01, 0x10, 0x07, 4 * slot, 0, 2})));

        const QList<float> now = measuredAt(instrument, at);
        // The calibrated value reads back as the reference to float precision.
        QVERIFY2(nearRelative(now[calibrated], reference, 2e-7), qPrintable(QString::number(now[calibrated])));
        // The gain is the reference over the reading before. If Ua had read 229.0, a reference of
        // 231.5 would give about 1.0109, and Pa, Qa and Sa would scale by the same factor.
        const double gain = double(reference) / before[calibrated];
        for (int k : following)
            QVERIFY2(nearRelative(now[k], before[k] * gain, 1e-6), qPrintable(QString::number(k)));
        for (int k : untouched)
            QCOMPARE(now[k], before[k]);
        // The totals are summed again from the calibrated phases.
        QVERIFY(nearRelative(now[kP], now[kPa] + now[kPb] + now[kPc], 1e-6));
        QVERIFY(nearRelative(now[kS], now[kSa] + now[kSb] + now[kSc], 1e-6));

        // As the load drifts the channel keeps reading the drifted value times the same gain.
        const auto raw = MeasuredAt(later);
        const QList<float> drifted = measuredAt(instrument, later);
        // The raw value at 47.5 s differs from the one at 12 s. That lets the check tell a kept
        // gain apart from a kept value.
        QVERIFY(raw[calibrated] != before[calibrated]);
        QVERIFY2(nearRelative(drifted[calibrated], raw[calibrated] * gain, 1e-6),
                 qPrintable(QString::number(drifted[calibrated])));
    }

    void secondReferenceStartsFromTheCalibratedValue()
    {
        Instrument instrument{InstrumentConfig{}};
        // The first reference is written at 3 s and the second at 9 s, on the same instrument.
        QVERIFY(!ask(instrument, write16Float(1, 1792, 2, 240.0f), 3.0).isEmpty());
        QVERIFY(!ask(instrument, write16Float(1, 1792, 2, 220.0f), 9.0).isEmpty());
        QVERIFY(nearRelative(measuredAt(instrument, 9.0)[kUa], 220.0, 2e-7));
        // The second gain replaces the first rather than multiplying it. It is 220 over the raw Ua
        // at 9 s, from MeasuredAt without calibration.
        QVERIFY(nearRelative(instrument.calibration().gain[kSlotUa], 220.0 / MeasuredAt(9.0)[kUa], 1e-6));
    }

    void refusedReferenceChangesNothing_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("code");
        // A reference that is NaN, infinite, zero or negative is refused with 69. So is 60 for Ic
        // at slot 8 (1824).
        QTest::newRow("not a number") << write16Float(1, 1792, 2, std::nanf("")) << 69;
        QTest::newRow("infinite") << write16Float(1, 1816, 2, INFINITY) << 69;
        QTest::newRow("zero") << write16Float(1, 1796, 2, 0.0f) << 69;
        QTest::newRow("negative") << write16Float(1, 1820, 2, -5.0f) << 69;
        QTest::newRow("ten times off") << write16Float(1, 1824, 2, 60.0f) << 69;
        // 1812 is slot 5, which has no channel, and 1794 is not the first address of a slot. Both
        // give 2.
        QTest::newRow("unused slot") << write16Float(1, 1812, 2, 230.0f) << 2;
        QTest::newRow("inside a slot") << write16Float(1, 1794, 2, 230.0f) << 2;
        // Four words would fill two slots at once, which gives 3.
        QTest::newRow("two slots at once") << write16(1, 1792, {0x4366, 0, 0x4366, 0}) << 3;
        // References are taken only through function 16 and cannot be read back.
        QTest::newRow("function 6") << write06(1, 1792, 1) << 2;
        QTest::newRow("read back") << read03(1, 1792, 2) << 2;
    }
    void refusedReferenceChangesNothing()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        Instrument instrument{InstrumentConfig{}};
        const QByteArray answer = ask(instrument, request, 5.0);
        QCOMPARE(answer, test::withCrc(test::bytes({0x01, quint8(request[1]) | 0x80, code})));
        // A calibration equal to a default Calibration means no gain or trim was kept.
        QCOMPARE(instrument.calibration(), Calibration{});
        // Two reads at the same uptime agree, and they match a fresh instrument, so a refused
        // write leaves the measured values untouched.
        QCOMPARE(ask(instrument, read03(1, 0, 62), 5.0), ask(instrument, read03(1, 0, 62), 5.0));
        Instrument fresh{InstrumentConfig{}};
        QCOMPARE(ask(instrument, read03(1, 0, 62), 5.0), ask(fresh, read03(1, 0, 62), 5.0));
    }

    void powerAdjustment_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("phase");
        QTest::addColumn<double>("step");
        // 640 raises and 641 lowers. Codes 0 to 2 step phases A to C by 0.1 %, and codes 3 to 5
        // step them by 1 %.
        QTest::newRow("A fine up") << 640 << 0 << 0 << 0.001;
        QTest::newRow("B fine up") << 640 << 1 << 1 << 0.001;
        QTest::newRow("C fine up") << 640 << 2 << 2 << 0.001;
        QTest::newRow("A coarse up") << 640 << 3 << 0 << 0.01;
        QTest::newRow("B coarse up") << 640 << 4 << 1 << 0.01;
        QTest::newRow("C coarse up") << 640 << 5 << 2 << 0.01;
        QTest::newRow("A fine down") << 641 << 0 << 0 << -0.001;
        QTest::newRow("C coarse down") << 641 << 5 << 2 << -0.01;
    }
    void powerAdjustment()
    {
        QFETCH(int, reg);
        QFETCH(int, code);
        QFETCH(int, phase);
        QFETCH(double, step);
        Instrument instrument{InstrumentConfig{}};
        const QList<float> before = measuredAt(instrument, 20.0);
        const QByteArray request = write06(1, reg, code);
        QCOMPARE(ask(instrument, request), request);
        const QList<float> after = measuredAt(instrument, 20.0);
        const int p = kPa + phase;
        // Only that phase's P moves, by the factor 1 + step. A phase at 1000 W reads 1010 W after
        // a coarse step up.
        QVERIFY2(nearRelative(after[p], before[p] * (1.0 + step), 1e-6), qPrintable(QString::number(after[p])));
        // The total P changes by exactly the phase's change.
        QVERIFY(nearRelative(after[kP] - before[kP], after[p] - before[p], 1e-3));
        for (int k = 0; k < 3; ++k) {
            if (k != phase)
                QCOMPARE(after[kPa + k], before[kPa + k]);
            QCOMPARE(after[kQa + k], before[kQa + k]);
            QCOMPARE(after[kUa + k], before[kUa + k]);
        }
        // The opposite command undoes it.
        QVERIFY(!ask(instrument, write06(1, reg == 640 ? 641 : 640, code)).isEmpty());
        // Trims add and subtract (see powerAdjustmentLimits), so 1 + 0.001 − 0.001 is 1 again and
        // the phase returns to its earlier reading.
        QVERIFY(nearRelative(measuredAt(instrument, 20.0)[p], before[p], 1e-6));
    }

    void powerAdjustmentLimits()
    {
        Instrument instrument{InstrumentConfig{}};
        // Code 6 is past the last phase, which gives 69.
        QCOMPARE(exceptionCode(ask(instrument, write06(1, 640, 6))), 69);
        int accepted = 0;
        // Fifteen coarse steps down on phase B, 641 code 4. Only the first ten are taken.
        for (int n = 0; n < 15; ++n)
            if (exceptionCode(ask(instrument, write06(1, 641, 4))) == 0)
                ++accepted;
        QCOMPARE(accepted, 10); // down to 90 %, no further
        // Trim steps add: ten steps of 0.01 from 1.0 give 0.9 to within 1e-9, where ten
        // multiplications by 0.99 would give about 0.904.
        QVERIFY(nearRelative(instrument.calibration().powerTrim[1], 0.9, 1e-9));
    }

    void storeDecidesWhatARestartKeeps_data()
    {
        QTest::addColumn<bool>("store");
        QTest::addColumn<bool>("changeAfterStore");
        QTest::newRow("stored") << true << false;
        QTest::newRow("not stored") << false << false;
        QTest::newRow("changed after the store") << true << true;
    }
    void storeDecidesWhatARestartKeeps()
    {
        QFETCH(bool, store);
        QFETCH(bool, changeAfterStore);
        Instrument before{InstrumentConfig{}};
        // References at uptime 4 s for slot 0 (Ua, 1792), slot 7 (Ib, 1820) and slot 4 (Ubc,
        // 1808).
        QVERIFY(!ask(before, write16Float(1, 1792, 2, 233.0f), 4.0).isEmpty());
        QVERIFY(!ask(before, write16Float(1, 1820, 2, 5.1f), 4.0).isEmpty());
        QVERIFY(!ask(before, write16Float(1, 1808, 2, 401.0f), 4.0).isEmpty());
        // Also a coarse phase-B trim, an output step, and a measured output value at 1924, which
        // is the upper limit and output index 1.
        QVERIFY(!ask(before, write06(1, 640, 4)).isEmpty());
        QVERIFY(!ask(before, write06(1, 642, 21)).isEmpty());
        QVERIFY(!ask(before, write16Float(1, 1920 + 4, 2, 19.95f)).isEmpty());
        // A snapshot of every change made so far, which is what a store keeps.
        const Calibration calibrated = before.calibration();
        // 767 takes only 0 (see outputVariantAndLimit) and echoes the request.
        if (store)
            QCOMPARE(ask(before, write06(1, 767, 0)), write06(1, 767, 0));
        // Adds a reference for slot 6 (Ia, 1816) after the store.
        if (changeAfterStore)
            QVERIFY(!ask(before, write16Float(1, 1816, 2, 4.8f), 4.0).isEmpty());
        // Whatever was stored, the running instrument keeps working with all its changes.
        QVERIFY(before.calibration() != Calibration{});

        Instrument after{InstrumentConfig{}};
        // The restored calibration is the stored one, not the running one. After a store it is the
        // snapshot, without a store it is the default, and a change made after the store is lost.
        QVERIFY(after.RestoreState(before.SaveState()) > 0);
        QCOMPARE(after.calibration(), store ? calibrated : Calibration{});
        Instrument reference{InstrumentConfig{}};
        if (store && !changeAfterStore) {
            QCOMPARE(ask(after, read03(1, 0, 62), 30.0), ask(before, read03(1, 0, 62), 30.0));
            // The upper-limit value for output index 1 comes back as the stored 19.95, not the
            // nominal 20.
            QCOMPARE(outputValue(after, 0, 1), 19.95f);
            QCOMPARE(outputValue(after, 1, 1), outputValue(before, 1, 1));
        }
        if (!store) {
            QCOMPARE(ask(after, read03(1, 0, 62), 30.0), ask(reference, read03(1, 0, 62), 30.0));
            // Without a store, the upper limit reads its nominal 20 mA.
            QCOMPARE(outputValue(after, 0, 1), 20.0f);
        }
    }

    void junkInTheStateFileIsSkipped()
    {
        Instrument before{InstrumentConfig{}};
        QVERIFY(!ask(before, write16Float(1, 1800, 2, 229.0f), 2.0).isEmpty());
        QVERIFY(!ask(before, write06(1, 640, 2)).isEmpty());
        QVERIFY(!ask(before, write06(1, 643, 4)).isEmpty());
        QVERIFY(!ask(before, write06(1, 530, 0)).isEmpty());
        QVERIFY(!ask(before, write06(1, 767, 0)).isEmpty());
        // The last write was the 767 store, so the stored and running calibrations are the same
        // here.
        const std::string clean = before.SaveState();
        // The junk covers: a bare keyword, slot 5 and slot 9, NaN and infinity, values far off, an
        // extra field, a slot that is not a number, trim and output indices out of range, an
        // unknown keyword, and word lines with values out of range or for read-only words.
        const std::string junk = "gain\ngain 5 1.0\ngain 9 1.0\ngain 0 nan\ngain 0 inf\ngain 1 50\ngain 2 -1\n"
                                 "gain 0 1.01 more\ngain x 1.0\ntrim 3 1.0\ntrim 0 2\noutput 3 0 0.1\n"
                                 "output 0 3 0.1\noutput 0 0 5\ngains 0 1.0\n530 7\n766 9\n534 1\n532 3\n";
        Instrument after{InstrumentConfig{}};
        Instrument plain{InstrumentConfig{}};
        // Junk comes both before and after the clean lines. The count equals a restore of the
        // clean lines alone, so no junk line was taken and the trailing junk overrode nothing.
        QCOMPARE(after.RestoreState(junk + clean + junk), plain.RestoreState(clean));
        QCOMPARE(after.calibration(), before.storedCalibration());
        QCOMPARE(after.calibration(), before.calibration());
        QCOMPARE(ask(after, read03(1, 512, 17)), ask(before, read03(1, 512, 17)));
        QCOMPARE(ask(after, read03(1, 0, 62), 8.0), ask(before, read03(1, 0, 62), 8.0));
        // An older state file without calibration lines still restores its words.
        Instrument old{InstrumentConfig{}};
        // Both word lines are taken.
        QCOMPARE(old.RestoreState("518 3\n530 0\n"), std::size_t(2));
        // 530 is 0; 532, the limit, stays 0; and 534 repeats variant 0.
        QCOMPARE(answerWords(ask(old, read03(1, 530, 3))), (QList<std::uint16_t>{0, 0, 0}));
        QCOMPARE(old.calibration(), Calibration{});
    }

    void outputVariantAndLimit_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("words"); // 530, 532, 534 afterwards
        // At the start: variant 1, limit 0 (none), and 534 repeating the variant.
        QTest::newRow("at start") << QByteArray() << 0 << QList<int>{1, 0, 1};
        QTest::newRow("variant 0") << write06(1, 530, 0) << 0 << QList<int>{0, 0, 0};
        QTest::newRow("variant 2") << write06(1, 530, 2) << 69 << QList<int>{1, 0, 1};
        // 766 sets the limit that 532 reads back. 1 and 3 are taken, and 4 is refused with 69.
        QTest::newRow("upper limit") << write06(1, 766, 1) << 0 << QList<int>{1, 1, 1};
        QTest::newRow("lower limit") << write06(1, 766, 3) << 0 << QList<int>{1, 3, 1};
        QTest::newRow("limit 4") << write06(1, 766, 4) << 69 << QList<int>{1, 0, 1};
        QTest::newRow("534 is read only") << write06(1, 534, 0) << 2 << QList<int>{1, 0, 1};
        QTest::newRow("532 is read only") << write06(1, 532, 2) << 2 << QList<int>{1, 0, 1};
        // 767 takes only 0, and a refused store leaves all three words as they were.
        QTest::newRow("store needs 0") << write06(1, 767, 1) << 69 << QList<int>{1, 0, 1};
    }
    void outputVariantAndLimit()
    {
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        QFETCH(QList<int>, words);
        Instrument instrument{InstrumentConfig{}};
        if (!request.isEmpty())
            QCOMPARE(exceptionCode(ask(instrument, request)), code);
        QList<int> got;
        for (auto w : answerWords(ask(instrument, read03(1, 530, 3))))
            got.append(w);
        QCOMPARE(got, words);
    }

    void outputSteps_data()
    {
        QTest::addColumn<int>("variant");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("code");
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("output");
        QTest::addColumn<double>("expected"); // mA at that limit and output afterwards
        // Variant 1 starts at 20, 12 and 4 mA at the upper, middle and lower limits. 642 code 0
        // moves output index 0 at the middle limit from 12 to 12.001. Code 11 steps by 0.01 and
        // code 22 by 0.1, in these rows.
        QTest::newRow("x1 middle, output 1") << 1 << 642 << 0 << 1 << 0 << 12.001;
        QTest::newRow("x1 middle, output 3 down") << 1 << 643 << 2 << 1 << 2 << 11.999;
        QTest::newRow("x1 upper, output 1") << 1 << 642 << 3 << 0 << 0 << 20.001;
        QTest::newRow("x1 upper, output 3") << 1 << 643 << 5 << 0 << 2 << 19.999;
        QTest::newRow("x10 output 2") << 1 << 642 << 11 << 1 << 1 << 12.01;
        QTest::newRow("x100 output 3") << 1 << 643 << 22 << 1 << 2 << 11.9;
        // Variant 0 starts at 5, 0 and −5. Code 20 raises output index 0 at the middle limit from
        // 0 to 0.1, and 643 code 4 lowers output index 1 at the upper limit from 5 to 4.999.
        QTest::newRow("bipolar middle") << 0 << 642 << 20 << 1 << 0 << 0.1;
        QTest::newRow("bipolar upper") << 0 << 643 << 4 << 0 << 1 << 4.999;
    }
    void outputSteps()
    {
        QFETCH(int, variant);
        QFETCH(int, reg);
        QFETCH(int, code);
        QFETCH(int, limit);
        QFETCH(int, output);
        QFETCH(double, expected);
        Instrument instrument{InstrumentConfig{}};
        // The variant is set first, since it decides the nominal value the step starts from.
        QVERIFY(!ask(instrument, write06(1, 530, variant)).isEmpty());
        const QByteArray request = write06(1, reg, code);
        QCOMPARE(ask(instrument, request), request);
        // outputCurrent gives the value as a double, which is exact to 1e-9. The register read
        // below gives the same value as a float.
        QVERIFY(std::abs(instrument.outputCurrent(std::size_t(limit), std::size_t(output)) - expected) < 1e-9);
        QCOMPARE(outputValue(instrument, limit, output), float(expected));
        // Only that output at that limit moved.
        const double nominal[2][3] = {{5, 0, -5}, {20, 12, 4}};
        // Every other output at every limit must still read the nominal value for the variant and
        // limit: 5, 0, −5 for variant 0 and 20, 12, 4 for variant 1.
        for (int l = 0; l < 3; ++l)
            for (int t = 0; t < 3; ++t)
                if (l != limit || t != output)
                    QCOMPARE(outputValue(instrument, l, t), float(nominal[variant][l]));
    }

    void outputMeasuredValue_data()
    {
        QTest::addColumn<int>("reg");
        QTest::addColumn<float>("value");
        QTest::addColumn<int>("code");
        // The register is 1920 + 12 × limit + 4 × output. 1924 is limit 0, output index 1; 1932 is
        // limit 1, index 0; 1952 is limit 2, index 2.
        QTest::newRow("upper, output 2") << 1924 << 19.95f << 0;
        QTest::newRow("middle, output 1") << 1932 << 12.04f << 0;
        QTest::newRow("lower, output 3") << 1952 << 3.9f << 0;
        // 1926 falls inside the value at 1924, and 1956 would be limit 3. Both give 2.
        QTest::newRow("inside a value") << 1926 << 19.95f << 2;
        QTest::newRow("past the last") << 1956 << 4.0f << 2;
        // 12.0 written for the upper limit, whose nominal is 20, is refused with 69, and so is
        // NaN.
        QTest::newRow("far off the limit") << 1920 << 12.0f << 69;
        QTest::newRow("not a number") << 1920 << std::nanf("") << 69;
    }
    void outputMeasuredValue()
    {
        QFETCH(int, reg);
        QFETCH(float, value);
        QFETCH(int, code);
        Instrument instrument{InstrumentConfig{}};
        const QByteArray answer = ask(instrument, write16Float(1, reg, 2, value));
        QCOMPARE(exceptionCode(answer), code);
        if (code != 0) {
            // A refused value leaves no change in the calibration.
            QCOMPARE(instrument.calibration(), Calibration{});
            return;
        }
        QCOMPARE(answer, test::withCrc(test::bytes({0x01, 0x10, reg >> 8, reg & 0xFF, 0, 2})));
        // For example, reg 1952 gives offset 32, so limit 32 / 12 = 2 and output 32 % 12 / 4 = 2.
        const int offset = reg - 1920;
        QCOMPARE(outputValue(instrument, offset / 12, offset % 12 / 4), value);
        // From there the x1 step moves it (there is no step at the lower limit).
        const int limit = offset / 12, output = offset % 12 / 4;
        if (limit < 2) {
            // Uses the x1 step codes from outputSteps: the output index at the middle limit, and
            // output index + 3 at the upper limit.
            QVERIFY(!ask(instrument, write06(1, 642, limit == 0 ? output + 3 : output)).isEmpty());
            // The step adds 0.001 to the measured value just written, not to the nominal value.
            QVERIFY(std::abs(outputValue(instrument, limit, output) - (value + 0.001f)) < 1e-5f);
        }
    }

    // Function 20 in the instrument's form, as the program reads the two profiles: ten 3-minute
    // records or one 30-minute record a request, newest first; the number of records in the high
    // four bits of byte 3; fewer records when the block runs into the clearing or past what is
    // kept, exception 2 when it starts there. Read at 10:47:10 on 15 January 2024 in Moscow.
    void profileAnswers_data()
    {
        QTest::addColumn<int>("address");
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<int>("clearedAgo");  // seconds before the read
        QTest::addColumn<int>("onAgo");       // uptime at the read
        QTest::addColumn<QByteArray>("head"); // empty: exception 2
        QTest::addColumn<QList<int>>("statuses");
        // The expected first five bytes of answers holding ten, five and one records.
        const QByteArray ten = QByteArray::fromHex("0114b6a000");
        const QByteArray five = QByteArray::fromHex("01145c5000");
        const QByteArray one = QByteArray::fromHex("0114141000");
        // A whole 3-minute record at logical number 1 has status 0x0201.
        const QList<int> whole(10, 0x0201);
        constexpr int day = 86400;
        // Cleared and switched on two hours before the read. The running interval has status
        // 0x0001 and the nine finished ones have 0x0201. The status's low byte follows the logical
        // number, as the row for number 12 shows.
        QTest::newRow("3 min, newest block")
            << 1 << 0 << 0 << 10 << 7200 << 7200 << ten << QList<int>{0x0001} + whole.mid(1);
        QTest::newRow("3 min, second block") << 1 << 0 << 10 << 10 << 7200 << 7200 << ten << whole;
        // Cleared at 10:35:00: the interval from 10:33 is the last, cut short.
        QTest::newRow("3 min, block into the clearing")
            << 1 << 0 << 0 << 10 << 730 << 7200 << five << QList<int>{0x0001, 0x0201, 0x0201, 0x0201, 0x0001};
        // The second block would start at 10:15, before the clearing at 10:35, so exception 2.
        QTest::newRow("3 min, block past the clearing")
            << 1 << 0 << 10 << 10 << 730 << 7200 << QByteArray() << QList<int>{};
        // A day of 3-minute records is 480, numbered 0 to 479. Records 475 to 479 are the last
        // five, and a block from 480 starts past them.
        QTest::newRow("3 min, end of the day kept")
            << 1 << 0 << 475 << 10 << 2 * day << 2 * day << five << whole.mid(5);
        QTest::newRow("3 min, past the day kept")
            << 1 << 0 << 480 << 10 << 2 * day << 2 * day << QByteArray() << QList<int>{};
        // Switched on at 10:45:30 after a clearing two hours before: the intervals in between
        // were spent switched off.
        QTest::newRow("3 min, switched on lately")
            << 1 << 0 << 0 << 10 << 7200 << 100 << ten << QList<int>{0x0001} + QList<int>(9, 0x02FF);
        // At logical number 12 the head's first byte and every status's low byte are 12. The
        // finished intervals still have 0x02 in the high byte.
        QTest::newRow("3 min, logical number 12")
            << 12 << 0 << 0 << 10 << 7200 << 7200 << QByteArray::fromHex("0c14b6a000")
            << QList<int>{0x000C} + QList<int>(9, 0x020C);
        // Counting back from 10:30, the 30-minute intervals 1 to 4 start at 10:00, 09:30, 09:00
        // and 08:30.
        QTest::newRow("30 min, running") << 1 << 10 << 0 << 1 << 7200 << 7200 << one << QList<int>{0x0001};
        QTest::newRow("30 min, whole") << 1 << 10 << 3 << 1 << 7200 << 7200 << one << QList<int>{0x0201};
        // Cleared at 08:47:10, inside the interval from 08:30.
        QTest::newRow("30 min, the clearing's") << 1 << 10 << 4 << 1 << 7200 << 7200 << one << QList<int>{0x0001};
        // Interval 5, from 08:00, ends before the clearing, so exception 2.
        QTest::newRow("30 min, before the clearing")
            << 1 << 10 << 5 << 1 << 7200 << 7200 << QByteArray() << QList<int>{};
        // Two 30-minute records at once: the running one and the finished one from 10:00.
        QTest::newRow("30 min, two at once")
            << 1 << 10 << 0 << 2 << 7200 << 7200 << QByteArray::fromHex("0114262000") << QList<int>{0x0001, 0x0201};
        // Interval 1, 10:00 to 10:30, ended before the switching on at 10:45:30, so its status is
        // 0x02FF and its values are zero.
        QTest::newRow("30 min, switched off") << 1 << 10 << 1 << 1 << 7200 << 100 << one << QList<int>{0x02FF};
        // Two days of 30-minute records are 96, numbered 0 to 95. With the clearing three days
        // back, 95 is answered and 96 is not.
        QTest::newRow("30 min, last of two days kept")
            << 1 << 10 << 95 << 1 << 3 * day << 100 << one << QList<int>{0x02FF};
        QTest::newRow("30 min, past two days kept")
            << 1 << 10 << 96 << 1 << 3 * day << 100 << QByteArray() << QList<int>{};
    }
    void profileAnswers()
    {
        QFETCH(int, address);
        QFETCH(int, file);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(int, clearedAgo);
        QFETCH(int, onAgo);
        QFETCH(QByteArray, head);
        QFETCH(QList<int>, statuses);
        // Moscow keeps no summer time, so none of these statuses carries the 0x0100 season bit
        // (see profileSeasons).
        const LocalZone zone(kMoscow);
        InstrumentConfig config;
        config.address = std::uint8_t(address);
        Instrument instrument(config);
        const std::time_t onAt = kJanuaryRead - onAgo;
        const std::time_t clearAt = kJanuaryRead - clearedAgo;
        // Switches on and clears at the row's times before the read, by command or through a state
        // line.
        switchOnAndClear(instrument, onAt, clearAt);
        // A failing QCOMPARE inside switchOnAndClear only returns from that helper, so this stops
        // the case instead of reading from a wrongly set instrument.
        QVERIFY(!QTest::currentTestFailed());

        const QByteArray request = read20(address, file, first, count);
        // The function-20 request as read20 builds it is eleven bytes.
        QCOMPARE(request.size(), 11);
        const QByteArray answer = askAt(instrument, request, Moment{double(onAgo), kJanuaryRead});
        if (head.isEmpty()) {
            // Exception 2 answers with 0x94, which is function 0x14 with the high bit set.
            QCOMPARE(answer, test::withCrc(test::bytes({address, 0x94, 0x02})));
            return;
        }
        // Five head bytes, 18 per record and two CRC bytes.
        QCOMPARE(answer.size(), 7 + 18 * statuses.size());
        // Values that agree to a millionth are taken from the answer itself, so this comparison
        // checks the head, every status, the CRC and any value that misses.
        QCOMPARE(answer, expectedProfileAnswer(answer, head, file, first, statuses, kJanuaryRead, onAt, clearAt));
    }

    // The season bit follows summer time at each interval's start, across the changes of the
    // year; a zone without summer time never sets it.
    void profileSeasons_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<qint64>("readAt");
        QTest::addColumn<int>("onAgo");
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("count");
        QTest::addColumn<QList<int>>("statuses");
        const QByteArray berlin = kBerlin, moscow = kMoscow;
        const qint64 spring = kSpringRead, autumn = kAutumnRead;
        // 30-minute intervals from 02:00, 01:30, 01:00 and 00:30 UTC; summer time from 01:00.
        for (int i = 0; i < 4; ++i) {
            // The intervals from 02:00, 01:30 and 01:00 UTC lie in summer time, which starts at
            // 01:00; the one from 00:30 does not. Record 0 is the running interval, with 0x0001
            // instead of 0x0201.
            const int summer = i < 3 ? 0x0100 : 0;
            QTest::addRow("Berlin, spring, 30 min %d", i)
                << berlin << spring << 7200 << 10 << i << 1 << QList<int>{(i == 0 ? 0x0001 : 0x0201) | summer};
        }
        // From 01:00, 00:30, 00:00 and 23:30 UTC; winter time from 01:00.
        for (int i = 0; i < 4; ++i) {
            // In autumn, the interval from 01:00 is already in winter time and the three before it
            // are in summer time.
            const int summer = i > 0 ? 0x0100 : 0;
            QTest::addRow("Berlin, autumn, 30 min %d", i)
                << berlin << autumn << 7200 << 10 << i << 1 << QList<int>{(i == 0 ? 0x0001 : 0x0201) | summer};
        }
        // Ten 3-minute intervals from 01:09 UTC back to 00:42: the first four in summer time.
        QTest::newRow("Berlin, spring, a 3-minute block over the change")
            << berlin << spring - 3600 << 7200 << 0 << 0 << 10
            << QList<int>{0x0101, 0x0301, 0x0301, 0x0301, 0x0201, 0x0201, 0x0201, 0x0201, 0x0201, 0x0201};
        // At 01:00 UTC sharp: the interval just begun is in winter time, the nine before it not.
        QTest::newRow("Berlin, autumn, a 3-minute block at the change")
            << berlin << autumn - 600 << 7200 << 0 << 0 << 10 << QList<int>{0x0001} + QList<int>(9, 0x0301);
        // At 01:38:50 UTC, the second block: from 01:06 back to 00:39 UTC.
        QTest::newRow("Berlin, autumn, a 3-minute block over the change")
            << berlin << autumn + 30 * 60 - 70 << 7200 << 0 << 10 << 10
            << QList<int>{0x0201, 0x0201, 0x0201} + QList<int>(7, 0x0301);
        // Switched on 100 s before the read. Record 1, from 01:30 UTC, lies in summer time and
        // gives 0x03FF. Record 3, from 00:30 UTC, lies in winter time and gives 0x02FF.
        QTest::newRow("Berlin, switched off in summer")
            << berlin << spring << 100 << 10 << 1 << 1 << QList<int>{0x03FF};
        QTest::newRow("Berlin, switched off in winter")
            << berlin << spring << 100 << 10 << 3 << 1 << QList<int>{0x02FF};
        // In Moscow no row sets the season bit.
        QTest::newRow("Moscow, spring") << moscow << spring << 7200 << 10 << 1 << 1 << QList<int>{0x0201};
        QTest::newRow("Moscow, autumn") << moscow << autumn << 7200 << 10 << 1 << 1 << QList<int>{0x0201};
        QTest::newRow("Moscow, a 3-minute block")
            << moscow << spring - 3600 << 7200 << 0 << 0 << 10 << QList<int>{0x0001} + QList<int>(9, 0x0201);
    }
    void profileSeasons()
    {
        QFETCH(QByteArray, zone);
        QFETCH(qint64, readAt);
        QFETCH(int, onAgo);
        QFETCH(int, file);
        QFETCH(int, first);
        QFETCH(int, count);
        QFETCH(QList<int>, statuses);
        const LocalZone local(zone.constData());
        Instrument instrument{InstrumentConfig{}};
        // Cleared two hours before each read and switched on onAgo seconds before it.
        switchOnAndClear(instrument, std::time_t(readAt - onAgo), std::time_t(readAt - 7200));
        QVERIFY(!QTest::currentTestFailed());
        const QByteArray answer =
            askAt(instrument, read20(1, file, first, count), Moment{double(onAgo), std::time_t(readAt)});
        // Every requested record comes back, since none of these blocks runs into the clearing.
        QCOMPARE(answer.size(), 7 + 18 * count);
        QVERIFY(crcGood(answer));
        QList<int> got;
        for (int i = 0; i < count; ++i)
            got.append(quint8(answer[5 + 18 * i + 16]) << 8 | quint8(answer[5 + 18 * i + 17]));
        QCOMPARE(got, statuses);
    }

    // Read to the end as the program reads them, both profiles hold what the counters took in
    // since the clearing.
    void profilesAddUpToTheCounters_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("perRequest");
        QTest::addColumn<int>("records"); // how many there are
        // Cleared at 08:47:10, read at 10:47:10.
        QTest::newRow("3 minutes") << 0 << 10 << 41;
        // There are 5 thirty-minute records, from 10:30 back to 08:30. There are 41 three-minute
        // ones, from 10:45 back to 08:45, and the clearing cuts the last one short.
        QTest::newRow("30 minutes") << 10 << 1 << 5;
    }
    void profilesAddUpToTheCounters()
    {
        QFETCH(int, file);
        QFETCH(int, perRequest);
        QFETCH(int, records);
        const LocalZone zone(kMoscow);
        Instrument instrument{InstrumentConfig{}};
        // Cleared at uptime 600, two hours before the read.
        const Moment cleared{600.0, kJanuaryRead - 7200};
        // The clearing is accepted with an echo.
        QCOMPARE(askAt(instrument, write06(1, 538, 0), cleared), write06(1, 538, 0));
        const Moment read{cleared.uptime + 7200, kJanuaryRead};
        // The counters hold everything taken in since the clearing.
        const QList<float> counters = countersAt(instrument, read);
        QCOMPARE(counters.size(), 4);

        // The interval length in hours: 0.05 for three minutes and 0.5 for thirty.
        const double hours = (file == 0 ? 180.0 : 1800.0) / 3600;
        double sums[4] = {};
        int got = 0;
        // The starting record advances by perRequest until a block starts past the records and
        // comes back as exception 2.
        for (int first = 0;; first += perRequest) {
            const QByteArray answer = askAt(instrument, read20(1, file, first, perRequest), read);
            if (exceptionCode(answer) == 2)
                break;
            // The record count is in the high four bits of byte 3. A block that runs into the
            // clearing comes back shorter: for file 0, the block from record 40 holds one record.
            const int n = quint8(answer[3]) >> 4;
            QCOMPARE(answer.size(), 7 + 18 * n);
            for (int i = 0; i < n; ++i) {
                const RegisterData record(reinterpret_cast<const std::uint8_t *>(answer.constData()) + 5 + 18 * i, 18);
                for (int k = 0; k < 4; ++k) {
                    bool noData = false;
                    // The mean powers of all records are summed per quantity.
                    sums[k] += double(RegToFloat(record, std::size_t(k), noData));
                }
            }
            got += n;
            // Stops early if the instrument answers more records than the interval count allows.
            QVERIFY(got <= records);
        }
        QCOMPARE(got, records);
        // Mean kW × hours × 1000 gives Wh or varh. For each counter this must match the profile
        // sum to a millionth.
        for (int k = 0; k < 4; ++k)
            QVERIFY2(nearRelative(sums[k] * hours * 1000, counters[k], 1e-6),
                     qPrintable(QStringLiteral("%1: %2 Wh in the profile, %3 counted")
                                    .arg(k)
                                    .arg(sums[k] * hours * 1000)
                                    .arg(counters[k])));
        QVERIFY(counters[0] > 0 && counters[2] > 0);
    }

    // The counters take in the load's energy as the uptime runs, in Wh and varh; the load only
    // takes, so A- and R- stay at zero. Moments that go back add nothing.
    void countersGrow_data()
    {
        QTest::addColumn<QList<double>>("uptimes");
        QTest::addColumn<bool>("trimmed"); // phase A's active power 1 % up from the start
        QTest::newRow("a minute") << QList<double>{60.0} << false;
        // Uneven steps, one of them a quarter second, must add up to the same energy as one step.
        QTest::newRow("an hour in steps") << QList<double>{0.5, 600.0, 600.25, 1800.0, 3600.0} << false;
        QTest::newRow("a day at once") << QList<double>{86400.0} << false;
        // Going back to 100 s after 3600 s adds nothing: the reference stays at the latest uptime.
        QTest::newRow("back in time") << QList<double>{3600.0, 100.0} << false;
        QTest::newRow("trimmed") << QList<double>{1800.0} << true;
    }
    void countersGrow()
    {
        QFETCH(QList<double>, uptimes);
        QFETCH(bool, trimmed);
        Instrument instrument{InstrumentConfig{}};
        // All four counters start at zero.
        QCOMPARE(countersAt(instrument, Moment{0.0, 1700000000}), (QList<float>{0, 0, 0, 0}));
        if (trimmed)
            QVERIFY(!askAt(instrument, write06(1, 640, 3), Moment{0.0, 1700000000}).isEmpty());
        double latest = 0.0;
        float previous = 0.0f;
        for (const double uptime : uptimes) {
            // latest keeps the largest uptime seen so far, which is the span the counters should
            // cover.
            latest = std::max(latest, uptime);
            const QList<float> counters = countersAt(instrument, Moment{uptime, 1700000000 + std::time_t(uptime)});
            QCOMPARE(counters.size(), 4);
            // The reference uses the instrument's own calibration, so the trim is included.
            const auto [p, q] = referenceEnergy(0.0, latest, instrument.calibration());
            QVERIFY2(nearRelative(counters[0], p / 3600, 1e-6), qPrintable(QString::number(counters[0])));
            QVERIFY2(nearRelative(counters[2], q / 3600, 1e-6), qPrintable(QString::number(counters[2])));
            QCOMPARE(counters[1], 0.0f);
            QCOMPARE(counters[3], 0.0f);
            // The A+ counter never goes down, even when the moment goes back.
            QVERIFY(counters[0] >= previous);
            previous = counters[0];
        }
        // About 3.1 kW of load.
        QVERIFY2(previous > 2500 * latest / 3600 && previous < 4000 * latest / 3600,
                 qPrintable(QString::number(previous)));
        if (trimmed) {
            const auto [p, q] = referenceEnergy(0.0, latest);
            // Compared with the untrimmed reference, a 1 % rise on one of the three phases must
            // show as more than 0.2 % on the total.
            QVERIFY(previous > p / 3600 * 1.002);
        }
    }

    // The clear command: counters and profiles empty, the clearing date the moment's local time.
    // Anything but 0 is refused and changes nothing. Before any clearing the date is the start.
    void clearCommand_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("date"); // second, minute, hour, day, month, year, weekday
        // 1700000000 is Wednesday 15 November 2023, 01:13:20 in Moscow; switched on an hour before.
        QTest::newRow("cleared") << 0 << 0 << QList<int>{20, 13, 1, 15, 11, 2023, 3};
        // Refused values leave the date at the switching on, 00:13:20, and leave the counters as
        // they were.
        QTest::newRow("refused") << 1 << 69 << QList<int>{20, 13, 0, 15, 11, 2023, 3};
        QTest::newRow("refused, all ones") << 0xFFFF << 69 << QList<int>{20, 13, 0, 15, 11, 2023, 3};
    }
    void clearCommand()
    {
        QFETCH(int, value);
        QFETCH(int, code);
        QFETCH(QList<int>, date);
        const LocalZone zone(kMoscow);
        // At uptime 3600 the instrument was switched on at wall − 3600, which is 00:13:20 Moscow
        // time.
        constexpr std::time_t wall = 1700000000;
        Instrument instrument{InstrumentConfig{}};
        const Moment now{3600.0, wall};
        const QList<float> before = countersAt(instrument, now);
        QVERIFY(before[0] > 0);
        // Before any clearing, the date at 2318 is the switching on, so its hour is 0.
        QCOMPARE(wordsAt(instrument, 2318, 7, now), (QList<int>{20, 13, 0, 15, 11, 2023, 3}));

        const QByteArray request = write06(1, 538, value);
        const QByteArray answer = askAt(instrument, request, now);
        QCOMPARE(exceptionCode(answer), code);
        if (code == 0)
            QCOMPARE(answer, request);
        // Only code 0 clears anything.
        const bool cleared = code == 0;
        QCOMPARE(wordsAt(instrument, 2318, 7, now), date);
        QCOMPARE(countersAt(instrument, now), cleared ? (QList<float>{0, 0, 0, 0}) : before);
        // clearedAt is the moment of the clearing, or the start at wall − 3600 when the clear is
        // refused.
        QCOMPARE(instrument.metering().clearedAt(), cleared ? wall : wall - 3600);
        // 80 s into a 3-minute interval: the one before ended before the clearing.
        const QByteArray older = askAt(instrument, read20(1, 0, 1, 10), now);
        // At 01:13:20 the running 3-minute interval began at 01:12:00, so record 1 runs from 01:09
        // to 01:12. Once cleared, that record lies before the clearing and gives 2. Without a
        // clearing, the start at 00:13:20 lies further back and the record is answered.
        QCOMPARE(exceptionCode(older), cleared ? 2 : 0);
        const QByteArray newest = askAt(instrument, read20(1, 0, 0, 1), now);
        // One record: 7 + 18 bytes.
        QCOMPARE(newest.size(), 25);
        if (cleared)
            QCOMPARE(newest.mid(5, 16), QByteArray(16, '\0'));

        // Ten minutes on the counters hold what came in since.
        const Moment later{now.uptime + 600, wall + 600};
        // Counts from the clearing's uptime when cleared, and from the switching on otherwise.
        const auto [p, q] = referenceEnergy(cleared ? now.uptime : 0.0, later.uptime);
        const QList<float> counters = countersAt(instrument, later);
        QVERIFY2(nearRelative(counters[0], p / 3600, 1e-6), qPrintable(QString::number(counters[0])));
        QVERIFY2(nearRelative(counters[2], q / 3600, 1e-6), qPrintable(QString::number(counters[2])));
    }

    // The clock runs from the wall time plus what the last write set; the write takes six words
    // as the program sends them (a seventh, the day of the week, is worked out anyway), all in
    // range or none, and only whole from 2304.
    void clock_data()
    {
        QTest::addColumn<QByteArray>("zone");
        QTest::addColumn<QByteArray>("request"); // empty: none
        QTest::addColumn<int>("code");
        QTest::addColumn<QList<int>>("words"); // read a minute after the write
        const QByteArray moscow = kMoscow;
        // Without a write: 01:14:20 on Wednesday 15 November 2023, the wall time a minute on.
        const QList<int> wall{20, 14, 1, 15, 11, 2023, 3};
        QTest::newRow("as the wall") << moscow << QByteArray() << 0 << wall;
        // 14:05:00 on 1 March 2010, a Monday.
        QTest::newRow("set as the program does")
            << moscow << write16(1, 2304, {0, 5, 14, 1, 3, 2010}) << 0 << QList<int>{0, 6, 14, 1, 3, 2010, 1};
        // A seventh word is taken, but the day of the week is worked out anyway: 6 is written and
        // 1 is read back for that Monday.
        QTest::newRow("with a day of the week")
            << moscow << write16(1, 2304, {0, 5, 14, 1, 3, 2010, 6}) << 0 << QList<int>{0, 6, 14, 1, 3, 2010, 1};
        // 23:59:30 on 29 February 2024 plus the minute gives 00:00:30 on 1 March, a Friday, read
        // as 5. In these rows the weekday runs from 1 for Monday to 7 for Sunday.
        QTest::newRow("over midnight into March of a leap year")
            << moscow << write16(1, 2304, {30, 59, 23, 29, 2, 2024}) << 0 << QList<int>{30, 0, 0, 1, 3, 2024, 5};
        // In Berlin, 01:59:30 on 31 March 2024 plus a minute lands at 03:00:30, because the hour
        // from 02:00 is skipped that night. That Sunday reads 7.
        QTest::newRow("into summer time") << QByteArray(kBerlin) << write16(1, 2304, {30, 59, 1, 31, 3, 2024}) << 0
                                          << QList<int>{30, 0, 3, 31, 3, 2024, 7};
        // 02:30 does not exist on that day, and a minute after the write the clock reads 03:31.
        QTest::newRow("an hour summer time skips") << QByteArray(kBerlin) << write16(1, 2304, {0, 30, 2, 31, 3, 2024})
                                                   << 0 << QList<int>{0, 31, 3, 31, 3, 2024, 7};
        const QList<std::pair<const char *, QList<std::uint16_t>>> refused = {
            {"second 60", {60, 0, 12, 1, 6, 2020}},
            {"minute 60", {0, 60, 12, 1, 6, 2020}},
            {"hour 24", {0, 0, 24, 1, 6, 2020}},
            {"day 0", {0, 0, 12, 0, 6, 2020}},
            {"day 32", {0, 0, 12, 32, 1, 2020}},
            {"31 April", {0, 0, 12, 31, 4, 2020}},
            {"29 February 2023", {0, 0, 12, 29, 2, 2023}},
            {"month 0", {0, 0, 12, 1, 0, 2020}},
            {"month 13", {0, 0, 12, 1, 13, 2020}},
            {"year 1999", {0, 0, 12, 1, 6, 1999}},
            {"year 2100", {0, 0, 12, 1, 6, 2100}},
            {"two-digit year", {0, 0, 12, 1, 6, 20}},
            {"five words", {0, 0, 12, 1, 6}},
            {"eight words", {0, 0, 12, 1, 6, 2020, 1, 0}},
        };
        // Every refused write gives exception 3 and leaves the clock at the wall time.
        for (const auto &[name, words] : refused)
            QTest::newRow(name) << moscow << write16(1, 2304, words) << 3 << wall;
        // A write must start at 2304. A write from 2306, a single-word function-6 write, a write
        // to the clearing date at 2318 and a write to the counters at 2560 all give 2.
        QTest::newRow("from the minute on") << moscow << write16(1, 2306, {0, 12, 1, 6, 2020}) << 2 << wall;
        QTest::newRow("one word") << moscow << write06(1, 2304, 0) << 2 << wall;
        QTest::newRow("the clearing date") << moscow << write16(1, 2318, {0, 0, 12, 1, 6, 2020}) << 2 << wall;
        QTest::newRow("the counters") << moscow << write16(1, 2560, {0, 0}) << 2 << wall;
    }
    void clock()
    {
        QFETCH(QByteArray, zone);
        QFETCH(QByteArray, request);
        QFETCH(int, code);
        QFETCH(QList<int>, words);
        const LocalZone local(zone.constData());
        constexpr std::time_t wall = 1700000000;
        Instrument instrument{InstrumentConfig{}};
        if (!request.isEmpty()) {
            // The write arrives at uptime 5. The read comes 60 s later, at uptime 65 and wall +
            // 60.
            const QByteArray answer = askAt(instrument, request, Moment{5.0, wall});
            QCOMPARE(exceptionCode(answer), code);
            if (code == 0)
                QCOMPARE(answer, test::withCrc(request.left(6)));
        }
        QCOMPARE(wordsAt(instrument, 2304, 7, Moment{65.0, wall + 60}), words);
        // A refused write leaves the clock offset at zero.
        if (code != 0)
            QCOMPARE(instrument.clockOffset(), std::int64_t(0));
        // The clock is no clearing date: that stays the instrument's start.
        QCOMPARE(instrument.metering().clearedAt(), wall - 5);
    }

    // The pulse output mode: off, A+, A-, R+ or R-.
    void pulseOutputMode_data()
    {
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("code");
        for (int mode = 0; mode <= 4; ++mode)
            QTest::addRow("mode %d", mode) << mode << 0;
        QTest::newRow("mode 5") << 5 << 69;
        QTest::newRow("all ones") << 0xFFFF << 69;
    }
    void pulseOutputMode()
    {
        QFETCH(int, value);
        QFETCH(int, code);
        Instrument instrument{InstrumentConfig{}};
        // Mode 0 at the start. The mode is then set to 2, so a refused write can be seen to keep
        // it.
        QCOMPARE(answerWords(ask(instrument, read03(1, 536, 1))), QList<std::uint16_t>{0});
        QCOMPARE(ask(instrument, write06(1, 536, 2)), write06(1, 536, 2));
        const QByteArray request = write06(1, 536, value);
        const QByteArray answer = ask(instrument, request);
        QCOMPARE(exceptionCode(answer), code);
        if (code == 0)
            QCOMPARE(answer, request);
        // Reads back the written value when it was accepted, and the 2 set before when it was
        // refused.
        QCOMPARE(answerWords(ask(instrument, read03(1, 536, 1))),
                 QList<std::uint16_t>{std::uint16_t(code ? 2 : value)});
    }

    // A restart brings back the counters as they stood, the clearing date, the clock's distance
    // from the wall time and the pulse mode; the time switched off shows in the profiles.
    void meteringSurvivesARestart()
    {
        const LocalZone zone(kMoscow);
        // start is 08:47:10 Moscow time. Uptime 300 at start means the instrument was switched on
        // at start − 300.
        constexpr std::time_t start = kJanuaryRead - 7200;
        Instrument before{InstrumentConfig{}};
        QCOMPARE(askAt(before, write06(1, 538, 0), Moment{300.0, start}), write06(1, 538, 0));
        // Every moment keeps uptime − wall fixed at 300 − start, so the instrument runs on one
        // timeline. The clock is set at 700 s after start, and the pulse mode is set 1700 s after
        // start.
        QVERIFY(!askAt(before, write16(1, 2304, {0, 0, 12, 1, 6, 2020}), Moment{1000.0, start + 700}).isEmpty());
        QCOMPARE(askAt(before, write06(1, 536, 3), Moment{2000.0, start + 1700}), write06(1, 536, 3));
        // Stopped an hour after the clearing, at 09:47:10.
        const Moment stop{3900.0, start + 3600};
        const QByteArray counters = askAt(before, read03(1, 2560, 8), stop);
        // An hour of a load of about 3.1 kW is well above 2000 Wh.
        QVERIFY(answerFloats(counters)[0] > 2000);
        const std::string state = before.SaveState();

        // Switched on again an hour later.
        Instrument after{InstrumentConfig{}};
        // The junk lines have wrong field counts, negative and NaN energy, a field that is not a
        // number, malformed clearing and clock lines, and pulse mode 5.
        const std::string junk = "energy 1 2 3\nenergy 1 2 3 4 5\nenergy -1 0 0 0\nenergy nan 0 0 0\n"
                                 "energy 1 2 x 4\ncleared soon\ncleared 12 13\nclock 1.5\nclock 99999999999\n"
                                 "clock\n536 5\n";
        // Not one junk line is taken on its own.
        QCOMPARE(Instrument{InstrumentConfig{}}.RestoreState(junk), std::size_t(0));
        // With the junk in front, the state restores exactly as many lines as it does alone.
        QCOMPARE(after.RestoreState(junk + state), Instrument{InstrumentConfig{}}.RestoreState(state));
        // Switched on again at 10:47:10, uptime 0, an hour after the stop.
        const Moment again{0.0, kJanuaryRead};
        // The counters stand exactly as saved, so nothing was added while the instrument was off.
        QCOMPARE(askAt(after, read03(1, 2560, 8), again), counters);
        QCOMPARE(wordsAt(after, 2318, 7, again), wordsAt(before, 2318, 7, again));
        QCOMPARE(wordsAt(after, 2304, 7, again), wordsAt(before, 2304, 7, again));
        QCOMPARE(after.clockOffset(), before.clockOffset());
        // The clock write left a real offset, so the equality above is not just two zeros.
        QVERIFY(after.clockOffset() != 0);
        QCOMPARE(wordsAt(after, 536, 1, again), QList<int>{3});
        // 10:00 to 10:30 it was off; 9:00 to 9:30 it was on.
        const QByteArray off = askAt(after, read20(1, 10, 1, 1), again);
        // The record has zero values and status 0x02FF.
        QCOMPARE(off,
                 test::withCrc(QByteArray::fromHex("0114141000") + QByteArray(16, '\0') + QByteArray::fromHex("02ff")));
        const QByteArray on = askAt(after, read20(1, 10, 3, 1), again);
        // Bytes 21 and 22 hold the record's status: 5 + 16.
        QCOMPARE(on.mid(21, 2), QByteArray::fromHex("0201"));
        // The record matches what an instrument that never stopped would answer at the same wall
        // time.
        QCOMPARE(on, askAt(before, read20(1, 10, 3, 1), Moment{3900.0 + 3600, kJanuaryRead}));
    }

    void framer_data()
    {
        QTest::addColumn<QList<QByteArray>>("chunks");
        QTest::addColumn<bool>("thenSilence");
        QTest::addColumn<QStringList>("events");
        const QByteArray read = read03(1, 0, 62);
        const QByteArray floatForm = write16Float(1, 2048, 8, 100.0f);
        const QByteArray list = write16(1, 2816, {1, 2, 3, 4, 5, 6});
        const QByteArray shortList = write16(1, 518, {4});
        const QByteArray file = read20(1, 0, 0, 10);
        const QByteArray unknown8 = test::withCrc(test::bytes({0x01, 0x04, 0, 0, 0, 2}));
        const QByteArray unknown5 = test::withCrc(test::bytes({0x01, 0x2B, 0x0E}));
        QByteArray corrupt = read;
        corrupt[3] = char(corrupt[3] ^ 1);
        // A frame in the line's log form: "frame " followed by its bytes in spaced hex.
        const auto frame = [](const QByteArray &f) { return "frame " + f.toHex(' '); };

        // Each row sends its chunks 1 ms apart and lists the expected log events: a frame, or
        // "drop n" for n discarded bytes.
        QTest::newRow("whole") << QList<QByteArray>{read} << false << QStringList{frame(read)};
        QTest::newRow("in pieces") << QList<QByteArray>{read.left(1), read.mid(1, 4), read.mid(5)} << false
                                   << QStringList{frame(read)};
        QTest::newRow("two back to back")
            << QList<QByteArray>{read + list} << false << QStringList{frame(read), frame(list)};
        QTest::newRow("float form, count 8") << QList<QByteArray>{floatForm} << false << QStringList{frame(floatForm)};
        QTest::newRow("float form then read")
            << QList<QByteArray>{floatForm + read} << false << QStringList{frame(floatForm), frame(read)};
        QTest::newRow("list form") << QList<QByteArray>{list.left(10), list.mid(10)} << false
                                   << QStringList{frame(list)};
        QTest::newRow("one-word list") << QList<QByteArray>{shortList} << false << QStringList{frame(shortList)};
        QTest::newRow("function 20") << QList<QByteArray>{file} << false << QStringList{frame(file)};
        // A corrupt frame and a good frame in one chunk are both discarded, all 16 bytes.
        QTest::newRow("bad CRC drops the buffer")
            << QList<QByteArray>{corrupt + read} << false << QStringList{"drop 16"};
        // Sent as separate chunks, only the eight corrupt bytes are dropped and the next frame is
        // taken.
        QTest::newRow("bad CRC, then a good frame")
            << QList<QByteArray>{corrupt, read} << false << QStringList{"drop 8", frame(read)};
        // An incomplete frame is dropped only once the silence follows.
        QTest::newRow("partial frame ends at the gap")
            << QList<QByteArray>{read.left(5)} << true << QStringList{"drop 5"};
        QTest::newRow("lone byte") << QList<QByteArray>{read.left(1)} << true << QStringList{"drop 1"};
        // An unknown function in eight bytes with a good CRC is passed on as a frame without
        // waiting.
        QTest::newRow("unknown function, 8 bytes")
            << QList<QByteArray>{unknown8} << false << QStringList{frame(unknown8)};
        // An unknown function in another length is passed on only after the silence.
        QTest::newRow("unknown function, other length")
            << QList<QByteArray>{unknown5} << true << QStringList{frame(unknown5)};
        // Bytes with an unknown function and no good CRC are dropped at the gap.
        QTest::newRow("unknown function garbage")
            << QList<QByteArray>{test::bytes({0x01, 0x55, 1, 2, 3})} << true << QStringList{"drop 5"};
    }
    void framer()
    {
        QFETCH(QList<QByteArray>, chunks);
        QFETCH(bool, thenSilence);
        QFETCH(QStringList, events);
        InstrumentResponder instrument{InstrumentConfig{}};
        test::LineRig line;
        // The dispatcher hands each frame from the line to the responder.
        line.dispatcher.addResponder(instrument);
        // The frames and drops as the line's log tells them.
        const auto eventsLogged = [&line] {
            QStringList got;
            // An "rx " entry carries the frame's hex. A "discard" entry has one space per
            // discarded byte, so its space count is the number of bytes dropped.
            for (const QString &entry : std::as_const(line.port.logs)) {
                if (entry.startsWith("rx "))
                    got.append("frame " + entry.mid(3));
                else if (entry.startsWith("discard"))
                    got.append("drop " + QString::number(entry.count(' ')));
            }
            // Clears the log so that the next call sees only new entries.
            line.port.logs.clear();
            return got;
        };
        std::int64_t t = 0;
        for (const auto &chunk : chunks) {
            // Each chunk arrives at simulated time t, 1 ms after the one before.
            line.send(chunk, t);
            t += test::kMs;
        }
        QStringList got = eventsLogged();
        // After a frame gap: only then may a frame end by the gap alone; else nothing is left over.
        line.runUntil(t + 100 * test::kMs);
        const QStringList atGap = eventsLogged();
        // Only rows that expect silence may add events at the gap; any other row must log nothing
        // there.
        if (thenSilence)
            got += atGap;
        else
            QCOMPARE(atGap, QStringList{});
        QCOMPARE(got, events);
    }

    void faultSchedule_data()
    {
        QTest::addColumn<QStringList>("arguments");
        // One letter per answer: . sent as is, D dropped, C CRC corrupted, S split, CS both.
        QTest::addColumn<QStringList>("plans");
        // trailing is the number of extra bytes expected after each answer.
        QTest::addColumn<int>("trailing");
        QTest::newRow("no faults") << QStringList{} << QStringList{".", ".", "."} << 0;
        QTest::newRow("drop every 3") << QStringList{"--drop-every", "3"} << QStringList{".", ".", "D", ".", ".", "D"}
                                      << 0;
        QTest::newRow("corrupt every 2") << QStringList{"--corrupt-crc-every", "2"} << QStringList{".", "C", ".", "C"}
                                         << 0;
        QTest::newRow("split every 2") << QStringList{"--split-every", "2", "--split-gap-ms", "30"}
                                       << QStringList{".", "S", ".", "S"} << 0;
        QTest::newRow("trailing") << QStringList{"--trailing", "3"} << QStringList{".", "."} << 3;
        // Counting answers from 1: drop every 4 takes answers 4 and 8, corrupt every 2 takes 2, 4,
        // 6 and 8, and split every 3 takes 3 and 6. Answer 6 is therefore CS, and a drop wins over
        // a corruption at 4 and 8.
        QTest::newRow("combined") << QStringList{"--drop-every", "4", "--corrupt-crc-every", "2", "--split-every", "3"}
                                  << QStringList{".", "C", "S", "D", ".", "CS", ".", "D"} << 0;
        // Every answer is corrupted.
        QTest::newRow("every 1") << QStringList{"--corrupt-crc-every", "1"} << QStringList{"C", "C"} << 0;
    }
    void faultSchedule()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, plans);
        QFETCH(int, trailing);
        std::vector<QByteArray> argStore{"tavro-sim"};
        for (const auto &a : arguments)
            argStore.push_back(a.toUtf8());
        std::vector<const char *> argv;
        for (const auto &a : argStore)
            argv.push_back(a.constData());
        SimOptions options;
        std::string error;
        QVERIFY(ParseOptions(int(argv.size()), argv.data(), options, error));

        // An echoed function-6 answer with a good CRC, planned again for every row.
        const QByteArray answer = test::withCrc(test::bytes({0x01, 0x06, 0x02, 0x06, 0x00, 0x04}));
        const std::vector<std::uint8_t> bytes(answer.begin(), answer.end());
        FaultSchedule schedule(options.faults);
        QStringList got;
        for (qsizetype n = 0; n < plans.size(); ++n) {
            // Each call to plan counts one answer and returns what happens to it: dropped,
            // corrupted, split, and the bytes to send.
            const AnswerPlan plan = schedule.plan(bytes);
            QString letters;
            if (plan.drop) {
                got.append("D");
                // A dropped answer has no bytes to check.
                continue;
            }
            if (plan.corrupt)
                letters += 'C';
            if (plan.splitAt != 0) {
                letters += 'S';
                // A split falls strictly inside the sent bytes and waits the configured gap.
                QVERIFY(plan.splitAt > 0 && plan.splitAt < plan.bytes.size());
                QCOMPARE(plan.gapMs, options.faults.splitGapMs);
            }
            got.append(letters.isEmpty() ? "." : letters);

            const QByteArray sent = toBytes(plan.bytes);
            // Trailing bytes are appended after the frame.
            QCOMPARE(sent.size(), answer.size() + trailing);
            QCOMPARE(crcGood(sent.left(answer.size())), !plan.corrupt);
            // Only one CRC bit differs when corrupted.
            QCOMPARE(sent.left(answer.size() - 1), answer.left(answer.size() - 1));
        }
        QCOMPARE(got, plans);
        // answers() counts every planned answer, dropped ones included.
        QCOMPARE(schedule.answers(), std::size_t(plans.size()));
    }

    void lineTiming_data()
    {
        QTest::addColumn<int>("baud");
        QTest::newRow("9600") << 9600;
        QTest::newRow("38400") << 38400;
        QTest::newRow("115200") << 115200;
    }
    void lineTiming()
    {
        QFETCH(int, baud);
        const LineTiming timing{std::uint32_t(baud)};
        // Ten bit times per byte, in nanoseconds: 1e9 × 10 / baud, about 1,041,667 ns at 9600.
        const double byteNs = 1e10 / baud;
        QVERIFY(std::abs(double(timing.bytesNs(1)) - byteNs) < 1.0);
        // 137 bytes are within a nanosecond of 137 byte times, so rounding does not build up.
        QVERIFY(std::abs(double(timing.bytesNs(137)) - 137 * byteNs) < 1.0);
        const std::int64_t start = 1'000'000'000;
        // A 129-byte answer ends exactly 129 byte times after the request; no byte is early.
        for (std::size_t i : {std::size_t(0), std::size_t(1), std::size_t(64), std::size_t(128)}) {
            // answerByteDue gives when byte i is due, and answerBytesDue counts the bytes due by a
            // moment. At that moment i + 1 bytes are due, and one nanosecond earlier only i.
            const auto due = timing.answerByteDue(start, i);
            QCOMPARE(timing.answerBytesDue(start, due), i + 1);
            QCOMPARE(timing.answerBytesDue(start, due - 1), i);
        }
        // Before the start, no byte is due.
        QCOMPARE(timing.answerBytesDue(start, start - 5), std::size_t(0));
        QVERIFY(timing.answerByteDue(start, 128) - start >= std::int64_t(129 * byteNs));
    }

    void commandLine_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("valid");
        QTest::newRow("defaults") << QStringList{} << true;
        // Every option at once, including two --exception entries and one given in hexadecimal.
        QTest::newRow("all") << QStringList{"--device",
                                            "/dev/ttyUSB0",
                                            "--address",
                                            "247",
                                            "--version",
                                            "150",
                                            "--baud",
                                            "38400",
                                            "--emulate-line",
                                            "--verbose",
                                            "--exit-with-parent",
                                            "--drop-every",
                                            "5",
                                            "--corrupt-crc-every",
                                            "6",
                                            "--split-every",
                                            "7",
                                            "--split-gap-ms",
                                            "40",
                                            "--trailing",
                                            "2",
                                            "--exception",
                                            "516:68",
                                            "--exception",
                                            "0x200:2",
                                            "--delay-ms",
                                            "10"}
                             << true;
        // Addresses run from 1 to 247.
        QTest::newRow("address 0") << QStringList{"--address", "0"} << false;
        QTest::newRow("address 248") << QStringList{"--address", "248"} << false;
        QTest::newRow("negative count") << QStringList{"--drop-every", "-1"} << false;
        QTest::newRow("missing value") << QStringList{"--address"} << false;
        QTest::newRow("not a number") << QStringList{"--baud", "fast"} << false;
        // An exception needs address:code with a non-zero code.
        QTest::newRow("exception without code") << QStringList{"--exception", "516"} << false;
        QTest::newRow("exception code 0") << QStringList{"--exception", "516:0"} << false;
        QTest::newRow("unknown option") << QStringList{"--frobnicate"} << false;
        // The channel and indicator options together, with status 255, marks for quantities 0, 30
        // and 25, and every channel fault.
        QTest::newRow("channel and indicator")
            << QStringList{"--channel", "--no-indicator",          "--indicator", "--channel-status",
                           "255",       "--channel-mark",          "0:none",      "--channel-mark",
                           "30:over",   "--channel-mark",          "25:under",    "--channel-corrupt-every",
                           "4",         "--channel-gap-every",     "5",           "--channel-gap-ms",
                           "2000",      "--channel-garbage-every", "6",           "--channel-garbage-bytes",
                           "4096"}
            << true;
        // --channel-only is accepted at 9600 and refused at 19200.
        QTest::newRow("channel alone at 9600") << QStringList{"--channel-only", "--baud", "9600"} << true;
        QTest::newRow("channel alone at 19200") << QStringList{"--channel-only", "--baud", "19200"} << false;
        // The status must fit a byte. A mark needs a quantity up to 30 and a kind, one of none,
        // over or under.
        QTest::newRow("status 256") << QStringList{"--channel-status", "256"} << false;
        QTest::newRow("mark of quantity 31") << QStringList{"--channel-mark", "31:over"} << false;
        QTest::newRow("mark of an unknown kind") << QStringList{"--channel-mark", "3:sideways"} << false;
        QTest::newRow("mark without a kind") << QStringList{"--channel-mark", "3"} << false;
        QTest::newRow("no garbage bytes") << QStringList{"--channel-garbage-bytes", "0"} << false;
    }
    void commandLine()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, valid);
        std::vector<QByteArray> argStore{"tavro-sim"};
        for (const auto &a : arguments)
            argStore.push_back(a.toUtf8());
        std::vector<const char *> argv;
        for (const auto &a : argStore)
            argv.push_back(a.constData());
        SimOptions options;
        std::string error;
        QCOMPARE(ParseOptions(int(argv.size()), argv.data(), options, error), valid);
        // error is set exactly when the parse fails.
        QCOMPARE(error.empty(), valid);
    }

    void commandLineValues()
    {
        const char *argv[] = {"tavro-sim", "--address",      "7",           "--version", "150",
                              "--baud",    "38400",          "--exception", "0x200:2",   "--split-every",
                              "3",         "--split-gap-ms", "25"};
        SimOptions options;
        std::string error;
        QVERIFY(ParseOptions(int(std::size(argv)), argv, options, error));
        QCOMPARE(options.instrument.address, std::uint8_t(7));
        QCOMPARE(options.instrument.version, std::uint16_t(150));
        // --baud also sets port 1's speed.
        QCOMPARE(options.baud, 38400u);
        QCOMPARE(options.instrument.port1Speed, 38400u);
        QCOMPARE(options.instrument.forcedExceptions.size(), std::size_t(1));
        // The address in "0x200:2" is read as hexadecimal, 512.
        QCOMPARE(options.instrument.forcedExceptions[0].first, std::uint16_t(512));
        QCOMPARE(options.faults.splitEvery, 3u);
        QCOMPARE(options.faults.splitGapMs, 25u);
    }

    void channelAndIndicatorOptions_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<bool>("onLine");
        QTest::addColumn<bool>("alone");
        QTest::addColumn<bool>("indicator");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("marks");          // "k:kind ..."
        QTest::addColumn<QList<unsigned>>("faults"); // corrupt, gap every, gap ms, garbage every, bytes
        // Defaults: no channel, the indicator on, status 0, no marks, no channel faults, a 1500 ms
        // gap and 16 garbage bytes.
        QTest::newRow("defaults") << QStringList{} << false << false << true << 0 << ""
                                  << QList<unsigned>{0, 0, 1500, 0, 16};
        QTest::newRow("the last indicator option wins")
            << QStringList{"--indicator", "--no-indicator"} << false << false << false << 0 << ""
            << QList<unsigned>{0, 0, 1500, 0, 16};
        QTest::newRow("everything") << QStringList{"--channel",
                                                   "--channel-only",
                                                   "--channel-status",
                                                   "0x80",
                                                   "--channel-mark",
                                                   "0:none",
                                                   "--channel-mark",
                                                   "9:over",
                                                   "--channel-mark",
                                                   "21:under",
                                                   "--channel-corrupt-every",
                                                   "3",
                                                   "--channel-gap-every",
                                                   "4",
                                                   "--channel-gap-ms",
                                                   "1700",
                                                   "--channel-garbage-every",
                                                   "5",
                                                   "--channel-garbage-bytes",
                                                   "7"}
                                    << true << true << true << 128 << "0:2 9:0 21:1"
                                    << QList<unsigned>{3, 4, 1700, 5, 7};
    }
    void channelAndIndicatorOptions()
    {
        QFETCH(QStringList, arguments);
        QFETCH(bool, onLine);
        QFETCH(bool, alone);
        QFETCH(bool, indicator);
        QFETCH(int, status);
        QFETCH(QString, marks);
        QFETCH(QList<unsigned>, faults);
        bool valid = false;
        std::string error;
        const SimOptions options = parseArguments(arguments, valid, error);
        QVERIFY2(valid, error.c_str());
        QCOMPARE(options.channelOnLine, onLine);
        QCOMPARE(options.channelOnly, alone);
        QCOMPARE(options.indicator, indicator);
        // "0x80" reads as 128.
        QCOMPARE(int(options.channel.status), status);
        // Kinds as numbers: 0 above range, 1 below range, 2 no data.
        QStringList got;
        for (const auto &[k, marker] : options.channel.markers)
            got.append(QStringLiteral("%1:%2").arg(k).arg(marker == ChannelMarker::AboveRange   ? 0
                                                          : marker == ChannelMarker::BelowRange ? 1
                                                                                                : 2));
        // Marks come out in quantity order in these rows, whatever order the options gave.
        QCOMPARE(got.join(' '), marks);
        const ChannelOptions &c = options.channel;
        QCOMPARE((QList<unsigned>{c.corruptEvery, c.gapEvery, c.gapMs, c.garbageEvery, c.garbageBytes}), faults);
    }

    // The built simulator as the information channel alone: frames back to back from the start.
    void channelAloneOverPty()
    {
        // Address 12 is given, and the channel frames carry it at byte 14.
        test::SimProcess sim({"--channel-only", "--emulate-line", "--address", "12"});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        PtyClient line(sim.devicePath());
        QVERIFY(line.isOpen());
        // Three frames' worth always holds a whole frame, wherever the reading started.
        const QByteArray bytes = line.receive(3 * 142);
        QVERIFY(bytes.size() >= 3 * 142);
        // Frames are 142 bytes long and open with the same five bytes. The first must start within
        // one frame's length, and the next must begin right after it.
        const qsizetype start = bytes.indexOf(QByteArray::fromHex("55aa01808e"));
        QVERIFY(start >= 0 && start < 142);
        const QByteArray frame = bytes.mid(start, 142);
        QVERIFY(crcGood(frame));
        QCOMPARE(bytes.mid(start + 142, 5), QByteArray::fromHex("55aa01808e"));
        QCOMPARE(quint8(frame[5]), quint8(0));
        QCOMPARE(quint8(frame[14]), quint8(12));
        // 238 is the version word a default instrument answers at 512, as
        // indicatorOverPtyKeepsItsConfiguration reads.
        QCOMPARE(quint8(frame[15]), quint8(238));
        // Ua as the program shows it: x times the voltage limit (100) times 1.25.
        const auto b = [&frame](int i) { return std::uint32_t(quint8(frame[16 + i])); };
        // The float's 16-bit halves are swapped: bytes 2 and 3 form its high half, and bytes 0 and
        // 1 its low half.
        const float x = std::bit_cast<float>(b(2) << 24 | b(3) << 16 | b(0) << 8 | b(1));
        QVERIFY2(x * 125.0f > 225.0f && x * 125.0f < 235.0f, qPrintable(QString::number(double(x))));
    }

    // On the instrument's line with --channel: "Информ." written, the frames follow its answer.
    void channelOnTheLineOverPty()
    {
        test::SimProcess sim({"--channel", "--emulate-line"});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        PtyClient line(sim.devicePath());
        QVERIFY(line.isOpen());
        // Setting port 2 mode 0 puts the line over to the information channel.
        const QByteArray toInformation = write06(1, 540, 0);
        QVERIFY(line.send(toInformation));
        const QByteArray bytes = line.receive(8 + 2 * 142);
        QVERIFY(bytes.size() >= 8 + 2 * 142);
        // The write's echo comes first, and frames start right at byte 8.
        QCOMPARE(bytes.left(8), toInformation);
        QCOMPARE(bytes.mid(8, 5), QByteArray::fromHex("55aa01808e"));
        QVERIFY(crcGood(bytes.mid(8, 142)));
        QVERIFY(crcGood(bytes.mid(8 + 142, 142)));
    }

    // The indicator beside the instrument keeps what was written to it in the state file.
    void indicatorOverPtyKeepsItsConfiguration()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("sim.state");
        // Sixty bytes counting down by 3 from 200.
        QByteArray block(60, 0);
        for (int i = 0; i < 60; ++i)
            block[i] = char(200 - 3 * i); // channel 0 shows code 200
        // A block write to number 3 with its CRC, and a read request given in full.
        const QByteArray write = test::withCrc(QByteArray::fromHex("0300e0") + block);
        const QByteArray read = QByteArray::fromHex("0300f08184");
        {
            // The first simulator and its client go out of scope before the second one starts on
            // the same state file.
            test::SimProcess sim({"--state", state, "--address", "3"});
            QVERIFY2(sim.start(), qPrintable(sim.errorString()));
            PtyClient line(sim.devicePath());
            QVERIFY(line.isOpen() && line.send(write));
            QCOMPARE(line.receive(6), QByteArray::fromHex("0300e03c49b1"));
        }
        test::SimProcess sim({"--state", state, "--address", "3"});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        PtyClient line(sim.devicePath());
        QVERIFY(line.isOpen() && line.send(read));
        // The block comes back as written, after the restart.
        QCOMPARE(line.receive(65), test::withCrc(QByteArray::fromHex("0300f0") + block));
        // The instrument at number 3 still answers its own requests.
        QVERIFY(line.send(read03(3, 512, 1)));
        // 0x00EE is 238, the version word.
        QCOMPARE(line.receive(7), test::withCrc(test::bytes({0x03, 0x03, 0x02, 0x00, 0xEE})));
    }

    // The built simulator keeps the counters, the clearing date, the clock and the pulse mode in
    // its state file, the counters as they stand when it is stopped.
    void meteringOverPtyKeptInTheStateFile()
    {
        QTemporaryDir dir;
        const QString state = dir.filePath("sim.state");
        // A+ as the state file holds it.
        const auto keptEnergy = [&state] {
            QFile file(state);
            // Gives −1 when the file cannot be opened or holds no energy line, which the checks
            // below treat as a failure.
            if (!file.open(QIODevice::ReadOnly))
                return -1.0;
            for (const QByteArray &l : file.readAll().split('\n'))
                if (l.startsWith("energy "))
                    return l.split(' ').value(1).toDouble();
            return -1.0;
        };
        const QByteArray clear = write06(1, 538, 0);
        const QByteArray pulse = write06(1, 536, 4);
        const QByteArray clock = write16(1, 2304, {0, 0, 12, 1, 6, 2020});
        QByteArray cleared;
        double atTheLastWrite = 0.0;
        {
            test::SimProcess sim({"--state", state});
            QVERIFY2(sim.start(), qPrintable(sim.errorString()));
            PtyClient line(sim.devicePath());
            QVERIFY(line.isOpen());
            QVERIFY(line.send(clear));
            QCOMPARE(line.receive(8), clear);
            QVERIFY(line.send(pulse));
            QCOMPARE(line.receive(8), pulse);
            QVERIFY(line.send(clock));
            QCOMPARE(line.receive(8), test::withCrc(clock.left(6)));
            // Taken after the last write, while the simulator still runs.
            atTheLastWrite = keptEnergy();
            QVERIFY(line.send(read03(1, 2318, 7)));
            // 19 bytes: the seven words of the clearing date.
            cleared = line.receive(19);
            QCOMPARE(cleared.size(), 19);
            // Stopped here, the simulator must leave more energy in the state file than there was
            // at the last write.
            sim.process().terminate();
            QVERIFY(sim.process().waitForFinished(5000));
        }
        QVERIFY(atTheLastWrite >= 0);
        QVERIFY2(keptEnergy() > atTheLastWrite, qPrintable(QString::number(keptEnergy())));
        QFile file(state);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The pulse mode is kept as the word line "536 4".
        QVERIFY(file.readAll().split('\n').contains("536 4"));

        test::SimProcess sim({"--state", state});
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        PtyClient line(sim.devicePath());
        QVERIFY(line.isOpen());
        QVERIFY(line.send(read03(1, 2318, 7)));
        // The clearing date comes back byte for byte.
        QCOMPARE(line.receive(19), cleared);
        QVERIFY(line.send(read03(1, 536, 1)));
        QCOMPARE(answerWords(line.receive(7)), QList<std::uint16_t>{4});
        // The day the clock was set to, whatever the seconds since.
        QVERIFY(line.send(read03(1, 2304, 6)));
        // 17 bytes hold six words, and words 3 to 5 are the day, month and year.
        QCOMPARE(answerWords(line.receive(17)).mid(3), (QList<std::uint16_t>{1, 6, 2020}));
    }

    // The built simulator on a real pseudo-terminal: one measured-values read.
    void roundTripOverPty()
    {
        test::SimProcess sim;
        QVERIFY2(sim.start(), qPrintable(sim.errorString()));
        const int fd = ::open(sim.devicePath().toLocal8Bit().constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        QVERIFY2(fd >= 0, qPrintable(sim.devicePath()));
        // The 62-register read from 0 at address 1 with its CRC, written as raw bytes.
        const QByteArray request = test::bytes({0x01, 0x03, 0x00, 0x00, 0x00, 0x3E, 0xC4, 0x1A});
        QCOMPARE(::write(fd, request.constData(), std::size_t(request.size())), ssize_t(8));

        QByteArray answer;
        QDeadlineTimer deadline(5000);
        // Polls the same way as PtyClient::receive, until 129 bytes arrive or five seconds pass.
        while (answer.size() < 129 && !deadline.hasExpired()) {
            pollfd pfd{fd, POLLIN, 0};
            if (::poll(&pfd, 1, int(qMax<qint64>(1, deadline.remainingTime()))) <= 0)
                continue;
            char buffer[256];
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0)
                answer.append(buffer, n);
        }
        ::close(fd);
        QCOMPARE(answer.size(), 129);
        QVERIFY(crcGood(answer));
        QCOMPARE(answer.left(3), test::bytes({0x01, 0x03, 124}));
        const QList<float> v = answerFloats(answer);
        QVERIFY(v[kUa] > 225 && v[kUa] < 235);
        QVERIFY(std::abs(v[kF] - 50.0f) < 0.05f);
    }
};

// Runs every slot under a QCoreApplication, without a GUI.
QTEST_GUILESS_MAIN(TestSim)
#include "tst_sim.moc"
