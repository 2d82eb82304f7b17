// Recording the measured values to a CSV file: the file's forms, its rows as they are written,
// a write that fails, and the page's "Запись в файл" group on the real window.
#include "csv_file.h"
#include "frame_util.h"
#include "measure_page.h"
#include "measured_values_panel.h"
#include "scoped_locale.h"
#include "value_recorder.h"
#include "window_rig.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

#include <charconv>
#include <cmath>
#include <cstring>
#include <limits>

using namespace tavro;
using namespace tavro::test;

namespace {

using Format = ValueRecorder::Format;

// A quiet NaN stands for a quantity the instrument gave no information on; the numbers table
// expects it to be written as an empty field.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// Matches the first field of every row, e.g. "2023-11-15T01:13:20.125". localMs uses it to read
// that field back.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz");

// There are 31 names, in the panel's caption order; columnNamesAreTheCaptions checks them against
// the captions. Names holding a comma get quoted under the ", и ." format, and the header test
// compares each name exactly, spacing included.
const QStringList kColumns{"Ua, B",  "Ub, B",  "Uc, B",   "Ia, A",  "Ib, A",   "Ic, A",   "Uab, B",  "Ubc, B",
                           "Uca, B", "Pa, Bт", "Pb, Bт",  "Pc, Bт", "Qa, вар", "Qb, вар", "Qc, вар", "Sa, BА",
                           "Sb, BА", "Sc, BА", "Kpa",     "Kpb",    "Kpc",     "P,  Bт",  "Q, вар",  "S,  BА",
                           "Kp",     "F, Гц",  "Uфср, B", "Iср, A", "Uлср, B", "Uo, B",   "Io, A"};

// Gives way after room bytes, as a disk that fills up: the write that does not fit lands in part.
class FullAfter : public QFile {
public:
    // room is the number of bytes that may still be written before every further write fails.
    FullAfter(const QString &path, qint64 room) : QFile(path), room_(room) {}

protected:
    // If a chunk fits, it goes to QFile and room shrinks by what QFile reports. Otherwise only the
    // first room bytes go out, room drops to 0 and the write reports -1 with the device-full text.
    // Example: with room 10, a 25-byte write puts 10 bytes in the file and returns -1. Any later
    // non-empty write then fails outright.
    qint64 writeData(const char *data, qint64 length) override
    {
        if (length <= room_) {
            const qint64 n = QFile::writeData(data, length);
            room_ -= n;
            return n;
        }
        // Writing the part that fits copies a disk that runs out in the middle of a chunk, so the
        // recorder is left with a partial write to deal with.
        if (room_ > 0)
            QFile::writeData(data, room_);
        room_ = 0;
        // This text is what the recorder's errorString is later compared with, so it must match
        // the system message used for /dev/full.
        setErrorString(QStringLiteral("No space left on device"));
        return -1;
    }

private:
    qint64 room_;
};

// Every value is first set to rest, then the leading ones come from first, in order. Example:
// sampleOf(t, {1.5f}) gives values[0] = 1.5 and 0 everywhere else. first must not be longer than
// values, because the index is not checked.
MeasuredSample sampleOf(qint64 wallMs, std::initializer_list<float> first, float rest = 0.0f)
{
    MeasuredSample s;
    s.wallMs = wallMs;
    s.values.fill(rest);
    std::size_t k = 0;
    for (float v : first)
        s.values[k++] = v;
    return s;
}

// The IEEE bits go out most significant byte first. Example: 1.0f has bits 0x3F800000, giving
// bytes 3F 80 00 00. The 4-byte copy takes float to be 32 bits.
QByteArray floatBytes(float v)
{
    std::uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bytes({int(bits >> 24), int((bits >> 16) & 0xFF), int((bits >> 8) & 0xFF), int(bits & 0xFF)});
}

// A measured-values answer: value k is base + k; the quantities in noInfo carry the all-ones mark.
QByteArray measuredAnswer(float base, QList<int> noInfo = {})
{
    // 31 values of 4 bytes each make a 124-byte payload, which goes to readAnswer with 1.
    QByteArray data;
    for (int k = 0; k < 31; ++k)
        data += noInfo.contains(k) ? QByteArray(4, char(0xFF)) : floatBytes(base + float(k));
    return readAnswer(1, data);
}

// Gives an empty array when the file cannot be opened, so a missing file compares the same as an
// empty one.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// QDateTime::fromString reads the text as local time, and a row's time is written in the machine's
// zone. Text that does not fit kTimeFormat gives -1, which no clock reading in these tests equals.
qint64 localMs(const QString &text)
{
    const QDateTime t = QDateTime::fromString(text, kTimeFormat);
    return t.isValid() ? t.toMSecsSinceEpoch() : -1;
}

// Builds the same text the record label shows: whole bytes below 1024, otherwise kilobytes with
// one decimal in the current locale. Example: 1536 under the Russian locale gives "1,5 КБ".
QString sizeShown(qint64 bytes)
{
    if (bytes < 1024)
        return QStringLiteral("%1 Б").arg(bytes);
    return QLocale().toString(double(bytes) / 1024, 'f', 1) + QStringLiteral(" КБ");
}

} // namespace

// There are three groups of checks. The first calls ValueRecorder's static formatting directly,
// the second drives a ValueRecorder writing into a temporary folder, and the third works the
// record group of the real page through WindowRig with its fake port, clock, file chooser and
// message list.
class TestRecording : public QObject {
    Q_OBJECT
private slots:
    // ---- the file's forms -----------------------------------------------------------------------

    void marksFollowTheLocale_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<Format>("format");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QChar>("decimal");
        const QLocale ru(QLocale::Russian, QLocale::Russia), en(QLocale::English, QLocale::UnitedStates);
        // Under System, the separator follows the locale's decimal mark: a comma decimal gives ';'
        // so numbers are not split, and a point decimal gives ','.
        QTest::newRow("Russian, by the system") << ru << Format::System << QChar(';') << QChar(',');
        QTest::newRow("English, by the system") << en << Format::System << QChar(',') << QChar('.');
        QTest::newRow("German, by the system")
            << QLocale(QLocale::German, QLocale::Germany) << Format::System << QChar(';') << QChar(',');
        // German with a point decimal gets the comma separator, so the choice rests on the decimal
        // mark rather than on the language.
        QTest::newRow("Swiss German: a point")
            << QLocale(QLocale::German, QLocale::Switzerland) << Format::System << QChar(',') << QChar('.');
        QTest::newRow("C, by the system") << QLocale::c() << Format::System << QChar(',') << QChar('.');
        // An explicit choice ignores the locale completely, in either direction.
        QTest::newRow("Russian, ', и .' chosen") << ru << Format::CommaPoint << QChar(',') << QChar('.');
        QTest::newRow("English, '; и ,' chosen") << en << Format::SemicolonComma << QChar(';') << QChar(',');
        QTest::newRow("Russian, '; и ,' chosen") << ru << Format::SemicolonComma << QChar(';') << QChar(',');
    }
    void marksFollowTheLocale()
    {
        QFETCH(QLocale, locale);
        QFETCH(Format, format);
        // The locale is passed in directly, so the result does not depend on the machine's locale.
        const ValueRecorder::Marks marks = ValueRecorder::marksOf(format, locale);
        QTEST(marks.separator, "separator");
        QTEST(marks.decimal, "decimal");
    }

    void numbers_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QChar>("decimal");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << 230.0f << QChar(',') << "230";
        // There is no thousands grouping, because a group mark could clash with the separator.
        QTest::newRow("no grouping, every digit") << 12345.678f << QChar(',') << "12345,678";
        QTest::newRow("negative") << -150.25f << QChar(',') << "-150,25";
        QTest::newRow("point") << -150.25f << QChar('.') << "-150.25";
        QTest::newRow("small current") << 0.00123f << QChar('.') << "0.00123";
        // 123456789 has no exact float form. The nearest single is 123456792, and that is the
        // number written.
        QTest::newRow("past 7 digits: the single as it is") << 123456789.0f << QChar(',') << "123456792";
        QTest::newRow("large") << 98765432.0f << QChar('.') << "98765432";
        // The float maximum comes out in exponent form with the shortest digits that read back
        // exactly.
        QTest::newRow("far beyond a measurement") << 3.4028235e38f << QChar(',') << "3,4028235e+38";
        QTest::newRow("tiny") << -1.5e-7f << QChar('.') << "-1.5e-07";
        QTest::newRow("zero") << 0.0f << QChar(',') << "0";
        // Negative zero is written without its sign.
        QTest::newRow("negative zero") << -0.0f << QChar(',') << "0";
        // A value with no information becomes an empty field, and the same goes for infinity on
        // the next row.
        QTest::newRow("no information") << kNaN << QChar(',') << "";
        QTest::newRow("infinite: no number on the page either")
            << std::numeric_limits<float>::infinity() << QChar('.') << "";
    }
    void numbers()
    {
        QFETCH(float, value);
        QFETCH(QChar, decimal);
        QTEST(ValueRecorder::numberText(value, decimal), "text");
    }

    // Whatever single the instrument sends, the text reads back as that very single.
    void numbersReadBackExactly()
    {
        // The fixed seed gives the same 20000 bit patterns on every run, so any failing text can
        // be reproduced.
        QRandomGenerator random(20261212);
        for (int i = 0; i < 20000; ++i) {
            // Raw random bits reach every exponent, subnormals included, rather than only the
            // ranges a meter sends.
            const std::uint32_t bits = random.generate();
            float value;
            std::memcpy(&value, &bits, 4);
            // NaN and infinities are written as empty fields, so there is no number to read back
            // from them.
            if (!std::isfinite(value))
                continue;
            const QByteArray text = ValueRecorder::numberText(value, QLatin1Char('.')).toLatin1();
            float back = kNaN;
            // from_chars parses with '.' in every locale. The check that follows also requires the
            // whole text to be used up, so no trailing characters are allowed.
            const auto result = std::from_chars(text.constData(), text.constData() + text.size(), back);
            QVERIFY2(result.ec == std::errc() && result.ptr == text.constData() + text.size(), text.constData());
            QVERIFY2(back == value || (value == 0.0f && back == 0.0f), text.constData());
            // Plain notation is only accepted up to 16 characters; anything longer has to be in
            // exponent form.
            QVERIFY2(text.size() <= 16 || text.contains('e'), text.constData());
        }
    }

    void columnNamesAreTheCaptions()
    {
        QStringList names;
        // columnName turns each panel caption into its column title, and kQuantityCount must come
        // out as 31 to match kColumns.
        for (int k = 0; k < MeasuredValuesPanel::kQuantityCount; ++k)
            names << ValueRecorder::columnName(MeasuredValuesPanel::captionOf(k));
        QCOMPARE(names, kColumns);
    }

    void header_data()
    {
        QTest::addColumn<Format>("format");
        QTest::addColumn<QString>("line");
        // With ';' as the separator, no name needs quoting, even those that contain a comma.
        QTest::newRow("; и ,") << Format::SemicolonComma
                               << "Дата и время;Ua, B;Ub, B;Uc, B;Ia, A;Ib, A;Ic, A;Uab, B;Ubc, B;Uca, B;Pa, Bт;"
                                  "Pb, Bт;Pc, Bт;Qa, вар;Qb, вар;Qc, вар;Sa, BА;Sb, BА;Sc, BА;Kpa;Kpb;Kpc;"
                                  "P,  Bт;Q, вар;S,  BА;Kp;F, Гц;Uфср, B;Iср, A;Uлср, B;Uo, B;Io, A\r\n";
        // With ',' as the separator, only the names that contain a comma are quoted; Kpa, Kpb, Kpc
        // and Kp stay bare.
        QTest::newRow(", и . quotes the names with a comma")
            << Format::CommaPoint
            << "Дата и время,\"Ua, B\",\"Ub, B\",\"Uc, B\",\"Ia, A\",\"Ib, A\",\"Ic, A\",\"Uab, B\",\"Ubc, B\","
               "\"Uca, B\",\"Pa, Bт\",\"Pb, Bт\",\"Pc, Bт\",\"Qa, вар\",\"Qb, вар\",\"Qc, вар\",\"Sa, BА\","
               "\"Sb, BА\",\"Sc, BА\",Kpa,Kpb,Kpc,\"P,  Bт\",\"Q, вар\",\"S,  BА\",Kp,\"F, Гц\",\"Uфср, B\","
               "\"Iср, A\",\"Uлср, B\",\"Uo, B\",\"Io, A\"\r\n";
    }
    void header()
    {
        QFETCH(Format, format);
        QFETCH(QString, line);
        const ValueRecorder recorder(kColumns);
        const ValueRecorder::Marks marks = ValueRecorder::marksOf(format);
        QCOMPARE(recorder.headerRow(marks), line);
        // Taking off the closing CR LF and splitting the header the way a spreadsheet would has to
        // give the date column followed by the 31 names.
        QCOMPARE(csvFields(line.chopped(2), marks.separator), QStringList{"Дата и время"} + kColumns);
    }

    void rows_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<Format>("format");
        QTest::addColumn<int>("zoneSeconds");
        QTest::addColumn<QString>("line");
        const QLocale ru(QLocale::Russian, QLocale::Russia), en(QLocale::English, QLocale::UnitedStates);
        // The sample sets five values, so the other 26 of the 31 are zero.
        const QString zeros = QStringLiteral(";0").repeated(26);
        // wallMs 1'700'000'000'125 is 22:13:20.125 UTC on 2023-11-14. A +3 h zone moves it to
        // 01:13:20 the next day, and -5 h gives 17:13:20. The NaN in second place shows up as an
        // empty field between two separators.
        QTest::newRow("Russian") << ru << Format::System << 3 * 3600
                                 << "2023-11-15T01:13:20.125;230;;-150,25;0,00123;12345,678" + zeros + "\r\n";
        QTest::newRow("English") << en << Format::System << 3 * 3600
                                 << "2023-11-15T01:13:20.125,230,,-150.25,0.00123,12345.678" +
                                        QString(zeros).replace(';', ',') + "\r\n";
        QTest::newRow("Russian, ', и .' chosen")
            << ru << Format::CommaPoint << 0
            << "2023-11-14T22:13:20.125,230,,-150.25,0.00123,12345.678" + QString(zeros).replace(';', ',') + "\r\n";
        QTest::newRow("English, '; и ,' chosen")
            << en << Format::SemicolonComma << -5 * 3600
            << "2023-11-14T17:13:20.125;230;;-150,25;0,00123;12345,678" + zeros + "\r\n";
    }
    void rows()
    {
        QFETCH(QLocale, locale);
        QFETCH(Format, format);
        QFETCH(int, zoneSeconds);
        ValueRecorder recorder(kColumns);
        // A fixed-offset zone keeps the written time independent of the machine's own zone.
        recorder.setTimeZone(QTimeZone(zoneSeconds));
        const MeasuredSample sample = sampleOf(1'700'000'000'125, {230.0f, kNaN, -150.25f, 0.00123f, 12345.678f});
        QTEST(recorder.row(sample, ValueRecorder::marksOf(format, locale)), "line");
    }

    // ---- the file as it is written --------------------------------------------------------------

    // Each row is in the file, for any reader, as soon as record() returns.
    void eachRowIsInTheFileAtOnce()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("values.csv");
        ValueRecorder recorder(kColumns);
        // start writes the header straight away, which is why the file can be read before any row
        // is recorded.
        QVERIFY(recorder.start(path, Format::SemicolonComma));
        QVERIFY(recorder.isRecording());
        const QByteArray header = fileBytes(path);
        QVERIFY(header.startsWith("\xEF\xBB\xBF\xD0\x94")); // the mark, then "Д" in UTF-8
        // size() has to count exactly the bytes in the file, UTF-8 mark included.
        QCOMPARE(recorder.size(), header.size());
        QCOMPARE(recorder.rows(), 0);

        for (int i = 1; i <= 3; ++i) {
            QVERIFY(recorder.record(sampleOf(1'700'000'000'000 + i * 1000, {float(i), kNaN})));
            QCOMPARE(recorder.rows(), i);
            // The size on disk equals size() after every row, so nothing is held back in a buffer.
            QCOMPARE(QFileInfo(path).size(), recorder.size());
            const CsvFile csv = readCsv(path, ';');
            QCOMPARE(csv.records.size(), 1 + i);
            // Each row has 32 fields: the time plus the 31 quantities.
            QCOMPARE(csv.records.last().size(), 32);
            QCOMPARE(csv.records.last()[1], QString::number(i));
            QCOMPARE(csv.records.last()[2], QString());
            QVERIFY(csv.utf8Mark && csv.crlfOnly);
        }
        recorder.stop();
        QVERIFY(!recorder.isRecording());
        // Once stopped, record returns true and writes nothing. The file still has the header and
        // three rows.
        QVERIFY(recorder.record(sampleOf(1'700'000'009'000, {9.0f}))); // nothing to do once stopped
        QCOMPARE(readCsv(path, ';').records.size(), 4);
        QCOMPARE(recorder.rows(), 3); // what the page keeps showing
    }

    void aNewRecordingOverwritesTheFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("values.csv");
        {
            // A longer file already at the path shows whether start truncates it: any 'x' bytes
            // left over would appear as a further record.
            QFile old(path);
            QVERIFY(old.open(QIODevice::WriteOnly));
            old.write(QByteArray(5000, 'x'));
        }
        ValueRecorder recorder(kColumns);
        QVERIFY(recorder.start(path, Format::CommaPoint));
        QVERIFY(recorder.record(sampleOf(1'700'000'000'000, {1.5f})));
        // Starting again on the same path rewrites the header in the new format and sets the row
        // count back to zero.
        QVERIFY(recorder.start(path, Format::SemicolonComma)); // again: the header anew
        QVERIFY(recorder.record(sampleOf(1'700'000'001'000, {2.5f})));
        const CsvFile csv = readCsv(path, ';');
        QCOMPARE(csv.records.size(), 2);
        QCOMPARE(csv.records[0], QStringList{"Дата и время"} + kColumns);
        // "2,5" shows that the second start's ';' and ',' marks are the ones in use.
        QCOMPARE(csv.records[1][1], QStringLiteral("2,5"));
        QCOMPARE(recorder.rows(), 1);
    }

    void aFileThatCannotBeWrittenDoesNotStart_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("reason");
        // Opening /dev/full succeeds, but writing the header fails with the device-full message.
        QTest::newRow("full device") << "/dev/full"
                                     << "No space left on device";
        // Here it is the open itself that fails, because the folder does not exist.
        QTest::newRow("no such folder") << "/nonexistent-folder/values.csv"
                                        << "No such file or directory";
    }
    void aFileThatCannotBeWrittenDoesNotStart()
    {
        QFETCH(QString, path);
        // Systems without /dev/full skip only that row of data.
        if (path == QStringLiteral("/dev/full") && !QFileInfo::exists(path))
            QSKIP("no /dev/full here");
        ValueRecorder recorder(kColumns);
        QVERIFY(!recorder.start(path, Format::System));
        QVERIFY(!recorder.isRecording());
        QTEST(recorder.errorString(), "reason");
        // A recorder that never started answers record with true and counts nothing.
        QVERIFY(recorder.record(sampleOf(1'700'000'000'000, {1.0f}))); // nothing to do
        QCOMPARE(recorder.rows(), 0);
    }

    // The disk fills up in the middle of the third row: the recording stops, the rows before it
    // are all there, and no part of the third is left to be read as numbers.
    void aWriteErrorStopsAndKeepsTheRowsBefore()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("values.csv");
        ValueRecorder recorder(kColumns);
        const ValueRecorder::Marks marks = ValueRecorder::marksOf(Format::SemicolonComma);
        QList<MeasuredSample> samples;
        for (int i = 0; i < 4; ++i)
            samples << sampleOf(1'700'000'000'000 + i * 1000, {230.0f + float(i), -1.25f, 1e6f});
        // The room is the 3 bytes of the UTF-8 mark, the header and the first two rows, plus 40
        // bytes. Each row here is far longer than 40 bytes, so the failure lands inside the third
        // row.
        const qint64 room = 3 + recorder.headerRow(marks).toUtf8().size() +
                            recorder.row(samples[0], marks).toUtf8().size() +
                            recorder.row(samples[1], marks).toUtf8().size() + 40;
        // The maker is called with the path on start. The lambda holds room by value, so each
        // start gets a new FullAfter with the full room.
        recorder.setFileMaker([room](const QString &p) { return std::make_unique<FullAfter>(p, room); });
        QVERIFY(recorder.start(path, Format::SemicolonComma));
        QVERIFY(recorder.record(samples[0]));
        QVERIFY(recorder.record(samples[1]));
        // A failed write makes record return false, sets errorString and stops the recording.
        QVERIFY(!recorder.record(samples[2]));
        QCOMPARE(recorder.errorString(), QStringLiteral("No space left on device"));
        QVERIFY(!recorder.isRecording());
        QCOMPARE(recorder.rows(), 2);
        // After the stop caused by the error, record returns true again, so the page gets only one
        // error.
        QVERIFY(recorder.record(samples[3])); // stopped: no second error

        const CsvFile csv = readCsv(path, ';');
        // The file still ends in CR LF, and its size equals size(). Together these require that
        // none of the third row's bytes remain.
        QVERIFY(csv.crlfOnly);
        QCOMPARE(csv.records.size(), 3);
        QCOMPARE(csv.records[1][1], QStringLiteral("230"));
        QCOMPARE(csv.records[2][1], QStringLiteral("231"));
        // 1e6f is written as "1000000", not in exponent form.
        QCOMPARE(csv.records[2][3], QStringLiteral("1000000"));
        QCOMPARE(QFileInfo(path).size(), recorder.size());
    }

    // ---- the page's group on the real window ----------------------------------------------------

    void recordsEachGoodAnswerOfThePage()
    {
        // The Russian locale makes the System format use ';' and ',', which is what readCsv and
        // QLocale().toFloat rely on further down.
        const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        QCOMPARE(page.GroupBoxRecord->title(), QStringLiteral("Запись в файл"));
        QCOMPARE(page.ButtonRecord->text(), QStringLiteral("Записать…"));
        QCOMPARE(page.ComboBoxRecordFormat->currentText(), QStringLiteral("по системе"));
        QCOMPARE(page.ComboBoxRecordFormat->count(), 3);
        QCOMPARE(page.ComboBoxRecordFormat->itemText(1), QStringLiteral("; и ,"));
        QCOMPARE(page.ComboBoxRecordFormat->itemText(2), QStringLiteral(", и ."));

        const QString path = rig.dir.filePath("values.csv");
        // The fake chooser hands back this path when asked for a file to save to.
        rig.files.answer = path;
        page.ButtonRecord->click();
        QCOMPARE(rig.files.asked, QStringList{"Запись в файл"});
        QCOMPARE(page.StaticTextRecord->toolTip(), path);
        QCOMPARE(page.ButtonRecord->text(), QStringLiteral("Остановить"));
        QVERIFY(!page.ComboBoxRecordFormat->isEnabled());
        // Starting a recording neither writes to the port nor starts the auto timer.
        QVERIFY(rig.port.written.isEmpty()); // recording asks the instrument nothing
        QVERIFY(!rig.timer("TimerAuto")->isActive());

        QList<qint64> answeredAt;
        page.BitBtnStart->click();
        // Moving the clock forward gives this answer a distinct time, and answeredAt keeps that
        // time so the row's first field can be compared with it.
        rig.clock.advance(37);
        rig.port.receive(measuredAnswer(230.0f, {1}));
        answeredAt << rig.clock.now;
        QCOMPARE(page.Values->EditUb->text(), QStringLiteral("нет информ."));

        // An answer timeout and an answer that fails its check must both leave the file unchanged.
        page.BitBtnStart->click(); // unanswered: no row
        QVERIFY(rig.answerTimer()->fire());
        page.BitBtnStart->click(); // a bad CRC: no row
        QByteArray bad = measuredAnswer(300.0f);
        // Flipping one bit inside the answer spoils its check.
        bad[10] = char(bad[10] ^ 0x01);
        rig.port.receive(bad);
        QVERIFY(rig.answerTimer()->fire());
        page.BitBtnStart->click();
        rig.clock.advance(1000);
        rig.port.receive(measuredAnswer(-240.5f));
        answeredAt << rig.clock.now;

        page.ButtonRecord->click();
        QCOMPARE(page.ButtonRecord->text(), QStringLiteral("Записать…"));
        QVERIFY(page.ComboBoxRecordFormat->isEnabled());
        page.BitBtnStart->click();
        // A good answer after the stop still reaches the page, but it gives no row.
        rig.port.receive(measuredAnswer(500.0f)); // after the stop: not recorded
        QVERIFY(rig.messages.shown.isEmpty());

        const CsvFile csv = readCsv(path, ';');
        QVERIFY(csv.utf8Mark && csv.crlfOnly);
        QCOMPARE(csv.records.size(), 3);
        QCOMPARE(csv.records[0], QStringList{"Дата и время"} + kColumns);
        for (int r = 0; r < 2; ++r) {
            const QStringList &fields = csv.records[r + 1];
            QCOMPARE(fields.size(), 32);
            // The row's time, read back in local time, equals the rig clock at the moment that
            // answer was received.
            QCOMPARE(localMs(fields[0]), answeredAt[r]);
            const float base = r == 0 ? 230.0f : -240.5f;
            for (int k = 0; k < 31; ++k) {
                // Quantity 1 of the first answer was sent with the all-ones mark, so its field is
                // empty.
                if (r == 0 && k == 1) {
                    QCOMPARE(fields[k + 1], QString());
                    continue;
                }
                bool ok = false;
                // QLocale() here is the scoped Russian one, so toFloat reads comma decimals. Every
                // base + k is exact in a float.
                QCOMPARE(QLocale().toFloat(fields[k + 1], &ok), base + float(k));
                QVERIFY2(ok, qPrintable(fields[k + 1]));
            }
        }
        // The file is well under 1024 bytes, so the size is shown in whole bytes.
        QCOMPARE(page.StaticTextRecord->text(), QStringLiteral("Записано строк: 2 (%1 Б)").arg(QFileInfo(path).size()));
    }

    void theLabelCountsRowsAndBytes()
    {
        const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        QVERIFY(page.StaticTextRecord->text().isEmpty());
        const QString path = rig.dir.filePath("values.csv");
        rig.files.answer = path;
        page.ButtonRecord->click();
        // Straight after the start, the label already counts 0 rows and the size of the header.
        QCOMPARE(page.StaticTextRecord->text(), QStringLiteral("Записано строк: 0 (%1 Б)").arg(QFileInfo(path).size()));
        for (int n = 1; n <= 6; ++n) {
            page.BitBtnStart->click();
            // 1000.125 * n plus k needs several decimals per field, so six rows take the file past
            // 1024 bytes.
            rig.port.receive(measuredAnswer(1000.125f * float(n)));
            QCOMPARE(page.StaticTextRecord->text(),
                     QStringLiteral("Записано строк: %1 (%2)").arg(n).arg(sizeShown(QFileInfo(path).size())));
        }
        QVERIFY(QFileInfo(path).size() > 1024); // the label has gone over to kilobytes
        QVERIFY(page.StaticTextRecord->text().endsWith(QStringLiteral(" КБ)")));
        // Stopping leaves the last count on the label.
        page.ButtonRecord->click();
        QVERIFY(
            page.StaticTextRecord->text().startsWith(QStringLiteral("Записано строк: 6 ("))); // stays after the stop
    }

    void formatChoiceShapesTheFile_data()
    {
        QTest::addColumn<QLocale>("locale");
        // The index follows the combo's order: 0 "по системе", 1 "; и ,", 2 ", и .".
        QTest::addColumn<int>("choice");
        QTest::addColumn<QChar>("separator");
        QTest::addColumn<QString>("firstValue");
        const QLocale ru(QLocale::Russian, QLocale::Russia), en(QLocale::English, QLocale::UnitedStates);
        QTest::newRow("Russian, by the system") << ru << 0 << QChar(';') << "230,5";
        QTest::newRow("Russian, ', и .'") << ru << 2 << QChar(',') << "230.5";
        QTest::newRow("English, by the system") << en << 0 << QChar(',') << "230.5";
        QTest::newRow("English, '; и ,'") << en << 1 << QChar(';') << "230,5";
    }
    void formatChoiceShapesTheFile()
    {
        QFETCH(QLocale, locale);
        QFETCH(int, choice);
        QFETCH(QChar, separator);
        const ScopedLocale scoped(locale);
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        // The format is set before the click, because the combo is disabled while a recording
        // runs.
        page.ComboBoxRecordFormat->setCurrentIndex(choice);
        rig.files.answer = rig.dir.filePath("values.csv");
        page.ButtonRecord->click();
        page.BitBtnStart->click();
        rig.port.receive(measuredAnswer(230.5f));
        // Reading with the expected separator gives 32 fields in both the header and the row only
        // when the file uses that separator.
        const CsvFile csv = readCsv(rig.files.answer, separator);
        QCOMPARE(csv.records.size(), 2);
        QCOMPARE(csv.records[0].size(), 32);
        QCOMPARE(csv.records[0][1], QStringLiteral("Ua, B"));
        QCOMPARE(csv.records[1].size(), 32);
        QTEST(csv.records[1][1], "firstValue");
    }

    void aCancelledChooserChangesNothing()
    {
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        // An empty answer is how the fake chooser reports a cancelled dialog.
        rig.files.answer.clear();
        page.ButtonRecord->click();
        QCOMPARE(rig.files.asked.size(), 1);
        QCOMPARE(page.ButtonRecord->text(), QStringLiteral("Записать…"));
        QVERIFY(page.ComboBoxRecordFormat->isEnabled());
        QVERIFY(page.StaticTextRecord->text().isEmpty());
        QVERIFY(!page.recorder().isRecording());
        page.BitBtnStart->click();
        rig.port.receive(measuredAnswer(230.0f));
        QVERIFY(rig.messages.shown.isEmpty());
        // A cancelled chooser leaves no csv file in the folder.
        QCOMPARE(QDir(rig.dir.path()).entryList({"*.csv"}), QStringList());
    }

    void aFileThatCannotBeOpenedIsReported_data()
    {
        QTest::addColumn<QString>("path");
        QTest::newRow("full device") << "/dev/full";
        QTest::newRow("no such folder") << "/nonexistent-folder/values.csv";
    }
    void aFileThatCannotBeOpenedIsReported()
    {
        QFETCH(QString, path);
        if (path == QStringLiteral("/dev/full") && !QFileInfo::exists(path))
            QSKIP("no /dev/full here");
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        rig.files.answer = path;
        page.ButtonRecord->click();
        // One message names both the path and the recorder's error text, and the button stays
        // ready for another try.
        QCOMPARE(rig.messages.shown.size(), 1);
        QVERIFY2(rig.messages.shown[0].contains(path), qPrintable(rig.messages.shown[0]));
        QVERIFY2(rig.messages.shown[0].contains(page.recorder().errorString()), qPrintable(rig.messages.shown[0]));
        QVERIFY(!page.recorder().errorString().isEmpty());
        QCOMPARE(page.ButtonRecord->text(), QStringLiteral("Записать…"));
        QVERIFY(page.ComboBoxRecordFormat->isEnabled());
        page.BitBtnStart->click();
        rig.port.receive(measuredAnswer(230.0f));
        // Polling afterwards shows no further message, because there is no recording to fail.
        QCOMPARE(rig.messages.shown.size(), 1);
    }

    // The disk fills up while polling runs: one message, the rows before the error in the file,
    // the button ready for a new recording, and the polling goes on.
    void aWriteErrorStopsTheRecordingOnceWhilePollingGoesOn()
    {
        const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
        WindowRig rig;
        MeasurePage &page = *rig.TS_Tavro();
        const QString path = rig.dir.filePath("values.csv");
        const ValueRecorder::Marks marks = ValueRecorder::marksOf(Format::System);
        // The room allows the mark, the header and 750 further bytes. The loop only needs at least
        // one row to fit before the write fails.
        const qint64 room = 3 + page.recorder().headerRow(marks).toUtf8().size() + 3 * 250;
        // The maker is swapped on the page's own recorder, so the button's start opens a
        // FullAfter.
        page.recorder().setFileMaker([room](const QString &p) { return std::make_unique<FullAfter>(p, room); });
        rig.files.answer = path;
        page.ButtonRecord->click();
        QVERIFY(page.recorder().isRecording());

        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        int recordedBeforeError = -1;
        for (int n = 0; n < 8; ++n) {
            rig.clock.advance(100);
            rig.port.receive(measuredAnswer(float(n)));
            // The row count is read the first time the recording is found stopped, which is the
            // count reached before the error.
            if (recordedBeforeError < 0 && !page.recorder().isRecording())
                recordedBeforeError = page.recorder().rows();
            // The auto timer is fired every time round, so polling carries on whether or not the
            // recording stopped.
            QVERIFY(rig.timer("TimerAuto")->fire());
        }
        QVERIFY(recordedBeforeError >= 1);
        QCOMPARE(rig.messages.shown.size(), 1);
        const QString message = rig.messages.shown[0];
        QVERIFY2(message.contains(path) && message.contains("No space left on device"), qPrintable(message));
        QCOMPARE(page.ButtonRecord->text(), QStringLiteral("Записать…"));
        QVERIFY(page.ComboBoxRecordFormat->isEnabled());
        QVERIFY(page.AutoReading);
        // Each answer came after the period had passed, so the next poll left at once and is on the line.
        QVERIFY(rig.link().WaitAnsw());
        // Nine enquiries went out for eight answers, and the last one is still waiting for its
        // answer.
        QCOMPARE(rig.link().statistics().CntAllEnquiry, std::uint32_t(9));

        const CsvFile csv = readCsv(path, ';');
        QVERIFY(csv.crlfOnly);
        QCOMPARE(csv.records.size(), 1 + recordedBeforeError);
        for (int r = 1; r <= recordedBeforeError; ++r) {
            QCOMPARE(csv.records[r].size(), 32);
            // The answer for loop step n has base n, so column Ua of row r holds r - 1.
            QCOMPARE(csv.records[r][1], QString::number(r - 1));
        }
        QVERIFY(
            page.StaticTextRecord->text().startsWith(QStringLiteral("Записано строк: %1 (").arg(recordedBeforeError)));
        // A second click ends the automatic polling that was still running.
        page.BitBtnStart->click(); // "Стоп"
    }
};

// QTEST_MAIN creates the application and runs every private slot in turn. The moc include is
// needed because the Q_OBJECT class is declared in this file.
QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
