#pragma once
// Writes the measured values to a CSV file, one row per good answer, for a spreadsheet to open.
// Qt Core only: the page hands it the column names and the samples and shows what it reports.
#include "measured_sample.h"

#include <QChar>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <QTimeZone>

#include <functional>
#include <memory>

class QFileDevice;

class ValueRecorder {
public:
    // How fields are separated and which decimal mark the numbers carry.
    enum class Format {
        System,         // as a spreadsheet in the user's locale expects: "; и ," where the decimal mark is a comma
        SemicolonComma, // "; и ,"
        CommaPoint,     // ", и ."
    };
    struct Marks {
        QChar separator;
        QChar decimal;
    };
    // Opens the file at path for writing; tests hand a file that fails where they want it to.
    using FileMaker = std::function<std::unique_ptr<QFileDevice>(const QString &path)>;

    // columns: the names of the 31 quantities, in the order of the measured-values block.
    explicit ValueRecorder(QStringList columns);
    ~ValueRecorder();
    ValueRecorder(const ValueRecorder &) = delete;
    ValueRecorder &operator=(const ValueRecorder &) = delete;

    static Marks marksOf(Format format, const QLocale &locale = QLocale());
    // A field label as a column name: "Ua, B = " gives "Ua, B", "Kp   =" gives "Kp".
    static QString columnName(const QString &caption);
    // A value with every digit a single carries (the shortest text that reads back as the same
    // single), no grouping, an ASCII minus, the given decimal mark; empty where the page shows no number (NaN: no
    // information).
    static QString numberText(float value, QChar decimal);
    // One line of the file, with its line end; fields holding the separator or a quote are quoted.
    QString headerRow(Marks marks) const;
    QString row(const MeasuredSample &sample, Marks marks) const;

    // The time zone of the first column; the local one unless set.
    void setTimeZone(const QTimeZone &zone) { zone_ = zone; }
    void setFileMaker(FileMaker maker) { makeFile_ = std::move(maker); }

    // Creates or empties the file and writes the header. False, with errorString(), when the file
    // cannot be opened or written; nothing is recording then.
    bool start(const QString &path, Format format, const QLocale &locale = QLocale());
    // Writes the sample's row whole and hands it to the system before returning, so a crash of
    // the program loses no row. A failed write stops the recording (false, errorString()); the
    // rows before it stay in the file. Nothing happens while not recording.
    bool record(const MeasuredSample &sample);
    void stop();

    bool isRecording() const { return file_ != nullptr; }
    QString path() const { return path_; }
    int rows() const { return rows_; }    // rows of values written since the start
    qint64 size() const { return size_; } // bytes in the file, mark and header included
    QString errorString() const { return error_; }

private:
    bool write(const QString &text);
    void fail(const QString &reason);

    QStringList columns_;
    QTimeZone zone_;
    FileMaker makeFile_;
    std::unique_ptr<QFileDevice> file_;
    Marks marks_{QLatin1Char(','), QLatin1Char('.')};
    QString path_;
    QString error_;
    int rows_ = 0;
    qint64 size_ = 0;
};
