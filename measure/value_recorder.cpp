#include "value_recorder.h"

#include <QDateTime>
#include <QFile>

#include <charconv>
#include <cmath>

namespace {

const QString kTimeColumn = QStringLiteral("Дата и время");
const QString kLineEnd = QStringLiteral("\r\n"); // what spreadsheets write themselves
// Excel takes a CSV file for UTF-8 only when it begins with the byte order mark; without it the
// Cyrillic names come out in the ANSI code page. LibreOffice reads the file either way.
const QByteArray kUtf8Mark = QByteArrayLiteral("\xEF\xBB\xBF");

QString field(const QString &text, QChar separator)
{
    if (!text.contains(separator) && !text.contains(QLatin1Char('"')) && !text.contains(QLatin1Char('\n')) &&
        !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

std::unique_ptr<QFileDevice> plainFile(const QString &path)
{
    return std::make_unique<QFile>(path);
}

} // namespace

ValueRecorder::ValueRecorder(QStringList columns) : columns_(std::move(columns)), makeFile_(plainFile) {}

ValueRecorder::~ValueRecorder() = default;

ValueRecorder::Marks ValueRecorder::marksOf(Format format, const QLocale &locale)
{
    switch (format) {
    case Format::SemicolonComma:
        return {QLatin1Char(';'), QLatin1Char(',')};
    case Format::CommaPoint:
        return {QLatin1Char(','), QLatin1Char('.')};
    case Format::System:
        break;
    }
    // Where numbers are written with a decimal comma, spreadsheets split CSV fields at semicolons.
    if (locale.decimalPoint() == QStringLiteral(","))
        return {QLatin1Char(';'), QLatin1Char(',')};
    return {QLatin1Char(','), QLatin1Char('.')};
}

QString ValueRecorder::columnName(const QString &caption)
{
    // "Ua =" is the column "Ua"; plain string work, as a pattern would cost the start its compilation.
    QString name = caption.trimmed();
    if (name.endsWith(QLatin1Char('=')))
        name.chop(1);
    return name.trimmed();
}

QString ValueRecorder::numberText(float value, QChar decimal)
{
    if (!std::isfinite(value)) // the page shows "нет информ." for these too
        return QString();
    if (value == 0.0f)
        return QStringLiteral("0"); // also for -0, whose sign says nothing
    // Plain digits for what an instrument measures; an exponent only far beyond it, where plain
    // digits would run to dozens.
    const float magnitude = std::fabs(value);
    const bool plain = magnitude >= 1e-6f && magnitude < 1e12f;
    char text[64];
    const auto result = std::to_chars(std::begin(text), std::end(text), value,
                                      plain ? std::chars_format::fixed : std::chars_format::scientific);
    QString out = QString::fromLatin1(text, int(result.ptr - text));
    out.replace(QLatin1Char('.'), decimal);
    return out;
}

QString ValueRecorder::headerRow(Marks marks) const
{
    QString line = field(kTimeColumn, marks.separator);
    for (const QString &name : columns_)
        line += marks.separator + field(name, marks.separator);
    return line + kLineEnd;
}

QString ValueRecorder::row(const MeasuredSample &sample, Marks marks) const
{
    const QDateTime when = zone_.isValid() ? QDateTime::fromMSecsSinceEpoch(sample.wallMs, zone_)
                                           : QDateTime::fromMSecsSinceEpoch(sample.wallMs);
    QString line = when.toString(QStringLiteral("yyyy-MM-dd'T'HH:mm:ss.zzz"));
    for (float value : sample.values)
        line += marks.separator + field(numberText(value, marks.decimal), marks.separator);
    return line + kLineEnd;
}

bool ValueRecorder::start(const QString &path, Format format, const QLocale &locale)
{
    stop();
    path_ = path;
    error_.clear();
    rows_ = 0;
    size_ = 0;
    marks_ = marksOf(format, locale);
    file_ = makeFile_(path);
    // Unbuffered: each row goes to the system in the one write that carries it, and no row can
    // linger half-written in a buffer of ours after a failure.
    if (!file_->open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        fail(file_->errorString());
        return false;
    }
    if (file_->write(kUtf8Mark) != kUtf8Mark.size()) {
        fail(file_->errorString());
        return false;
    }
    size_ = kUtf8Mark.size();
    return write(headerRow(marks_));
}

bool ValueRecorder::record(const MeasuredSample &sample)
{
    if (!file_)
        return true;
    if (!write(row(sample, marks_)))
        return false;
    ++rows_;
    return true;
}

void ValueRecorder::stop()
{
    if (!file_)
        return;
    file_->close();
    file_.reset();
}

bool ValueRecorder::write(const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The file is unbuffered, so flush() has nothing left to hand over; it stays for a file that
    // was opened otherwise. No fsync: the row is with the system, which survives the program; a
    // sync per row would wear a memory stick and stall the window on a slow one.
    if (file_->write(bytes) != bytes.size() || !file_->flush()) {
        fail(file_->errorString());
        return false;
    }
    size_ += bytes.size();
    return true;
}

void ValueRecorder::fail(const QString &reason)
{
    error_ = reason.isEmpty() ? QStringLiteral("ошибка записи") : reason;
    if (file_) {
        // A row cut short by a full disk would read as a row of wrong numbers: cut it off, where
        // the file still lets us.
        if (file_->isOpen())
            file_->resize(size_);
        file_->close();
        file_.reset();
    }
}
