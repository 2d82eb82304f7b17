// A minute of automatic polling against tavro-sim recorded to a file, and the file read back
// against what the page showed. The polling period is fired by the test with the clock moved a
// second each time; the only waits are for the simulator's answers.
#include "../recording/csv_file.h"
#include "e2e_rig.h"
#include "measured_values_panel.h"
#include "scoped_locale.h"
#include "value_recorder.h"

#include <QCheckBox>
#include <QDateTime>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <cmath>

using namespace tavro;
using namespace tavro::test;

class TestRecordingEndToEnd : public QObject {
    Q_OBJECT
private slots:
    void aMinuteOfPollingIsRecordedAsThePageShowedIt()
    {
        const ScopedLocale russian(QLocale(QLocale::Russian, QLocale::Russia));
        EndToEndRig rig;
        QVERIFY(rig.start({}));
        MeasurePage &page = rig.page();
        const QString path = rig.dir.filePath("minute.csv");
        rig.files.answer = path;
        page.ButtonRecord->click();
        QVERIFY(page.recorder().isRecording());

        // The page's texts at each answer, when the row for it is written.
        struct Shown {
            qint64 at;
            QStringList texts;
        };
        QList<Shown> shown;
        QObject watch;
        connect(&page, &MeasurePage::sampleRead, &watch, [&](const MeasuredSample &sample) {
            QStringList texts;
            for (int k = 0; k < MeasuredValuesPanel::kQuantityCount; ++k)
                texts << page.Values->field(k)->text();
            shown << Shown{sample.wallMs, texts};
        });

        page.EditAuto->setText(QStringLiteral("1000"));
        page.CheckBoxAuto->setChecked(true);
        page.BitBtnStart->click();
        auto *poll = qobject_cast<FakeTimer *>(page.TimerAuto);
        QVERIFY(poll);
        QVERIFY(rig.answered());
        for (int second = 1; second <= 60; ++second) {
            rig.clock.advance(1000);
            QVERIFY(poll->fire());
            QVERIFY2(rig.answered(), qPrintable(QString::number(second)));
        }
        page.BitBtnStart->click();  // "Стоп"
        page.ButtonRecord->click(); // "Остановить"
        QVERIFY(rig.messages.shown.isEmpty());
        QCOMPARE(shown.size(), 61);
        QCOMPARE(page.recorder().rows(), 61);

        const CsvFile csv = readCsv(path, QLatin1Char(';'));
        QVERIFY(csv.utf8Mark && csv.crlfOnly);
        QCOMPARE(csv.records.size(), 1 + 61);
        QCOMPARE(csv.records[0].size(), 32);
        QCOMPARE(csv.records[0][1], QStringLiteral("Ua, B"));
        QCOMPARE(csv.records[0][31], QStringLiteral("Io, A"));

        const QLocale locale;
        int numbers = 0;
        for (int r = 0; r < shown.size(); ++r) {
            const QStringList &fields = csv.records[r + 1];
            QCOMPARE(fields.size(), 32);
            const QDateTime when = QDateTime::fromString(fields[0], QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
            QVERIFY2(when.isValid(), qPrintable(fields[0]));
            QCOMPARE(when.toMSecsSinceEpoch(), shown[r].at);
            QCOMPARE(shown[r].at - shown[0].at, qint64(r) * 1000);
            for (int k = 0; k < MeasuredValuesPanel::kQuantityCount; ++k) {
                const QString &text = shown[r].texts[k];
                const QString &field = fields[k + 1];
                const QString where = QStringLiteral("row %1, %2: page '%3', file '%4'").arg(r).arg(k).arg(text, field);
                if (text == NoInfoText()) {
                    QVERIFY2(field.isEmpty(), qPrintable(where));
                    continue;
                }
                bool pageOk = false, fileOk = false;
                const double onPage = locale.toDouble(text, &pageOk);
                const double inFile = locale.toDouble(field, &fileOk);
                QVERIFY2(pageOk && fileOk, qPrintable(where));
                // The page rounds to its three or four decimals; the file keeps the single whole.
                const double halfStep = MeasuredValuesPanel::styleOf(k) == ValueStyle::FourDecimals ? 0.00005 : 0.0005;
                QVERIFY2(std::fabs(inFile - onPage) <= halfStep + std::fabs(inFile) * 1e-7, qPrintable(where));
                ++numbers;
            }
        }
        QVERIFY(numbers > 61 * 25); // the simulator measures nearly everything
        QVERIFY(std::fabs(locale.toDouble(csv.records[1][1]) - 230) < 15);
    }
};

QTEST_MAIN(TestRecordingEndToEnd)
#include "tst_recording_e2e.moc"
