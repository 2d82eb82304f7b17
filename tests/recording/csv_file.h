#pragma once
// Reads back a file the recording wrote, as a spreadsheet would: the UTF-8 mark, lines ended by
// CR LF, fields split at the separator except inside double quotes ("" is one quote).
#include <QByteArray>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace tavro::test {

struct CsvFile {
    bool utf8Mark = false;
    bool crlfOnly = true; // every line ends with CR LF, the last one too
    QList<QStringList> records;
};

inline QStringList csvFields(const QString &line, QChar separator)
{
    QStringList fields;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                current += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                current += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == separator) {
            fields << current;
            current.clear();
        } else {
            current += c;
        }
    }
    fields << current;
    return fields;
}

inline CsvFile readCsv(const QString &path, QChar separator)
{
    CsvFile out;
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return out;
    QByteArray bytes = f.readAll();
    static const QByteArray mark("\xEF\xBB\xBF");
    out.utf8Mark = bytes.startsWith(mark);
    if (out.utf8Mark)
        bytes.remove(0, mark.size());
    out.crlfOnly = bytes.isEmpty() || bytes.endsWith("\r\n");
    const QString text = QString::fromUtf8(bytes);
    QStringList lines = text.split(QStringLiteral("\r\n"));
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString &line : lines) {
        if (line.contains(QLatin1Char('\n')) || line.contains(QLatin1Char('\r')))
            out.crlfOnly = false;
        out.records << csvFields(line, separator);
    }
    return out;
}

} // namespace tavro::test
