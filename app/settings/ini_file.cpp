/*
 * Reads and edits an INI file in code page 1251, keeping its comments, blank lines and line ends.
 * Each call loads the whole file anew as lines with their own ends, then walks sections and keys,
 * both matched case-insensitively. A write replaces the value of the first matching key. Failing
 * that, it adds the key after its section's last key, or adds the section at the end. It then
 * saves the joined lines through QSaveFile.
 */
#include "ini_file.h"

#include "cp1251.h"

#include <QFile>
#include <QSaveFile>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

struct Line {
    QByteArray text; // without its line end
    QByteArray end;  // "\n", "\r\n", or empty on a last line without one
};

struct Entry {
    QString key;
    QString value;
    qsizetype valueStart; // byte offset of the value in the line, blanks after '=' skipped
};

enum class Load { Ok, Missing, Failed };

Load loadLines(const QString &path, std::vector<Line> &lines, QString *error)
{
    QFile file(path);
    // A missing file is told apart from an unreadable one. Reads fall back to defaults either way,
    // but write() starts a new file only when the file is missing.
    if (!file.exists())
        return Load::Missing;
    if (!file.open(QIODevice::ReadOnly)) {
        if (error)
            *error = file.errorString();
        return Load::Failed;
    }
    // Read one byte past the limit rather than trust size(): devices and pipes report 0.
    const QByteArray content = file.read(IniFile::kMaxFileSize + 1);
    if (content.size() > IniFile::kMaxFileSize) {
        if (error)
            *error = QStringLiteral("файл больше %1 байт").arg(IniFile::kMaxFileSize);
        return Load::Failed;
    }
    qsizetype start = 0;
    // "a\r\nb" gives the line a ending "\r\n" and the line b with no end. An empty file gives no
    // lines, and a '\r' not followed by '\n' stays in the text.
    while (start < content.size()) {
        qsizetype newline = content.indexOf('\n', start);
        Line line;
        if (newline < 0) {
            line.text = content.mid(start);
            start = content.size();
        } else {
            line.text = content.mid(start, newline - start);
            line.end = "\n";
            start = newline + 1;
            if (line.text.endsWith('\r')) {
                line.text.chop(1);
                line.end = "\r\n";
            }
        }
        lines.push_back(std::move(line));
    }
    return Load::Ok;
}

bool sameName(const QString &a, const QString &b)
{
    return a.compare(b, Qt::CaseInsensitive) == 0;
}

std::optional<QString> sectionOf(const Line &line)
{
    const QString text = fromCp1251(line.text).trimmed();
    if (!text.startsWith(u'['))
        return std::nullopt;
    // "[Ports] ; x" gives Ports, since text after ']' is ignored. "[x" without ']' is not a
    // header, and because it starts with '[', it is not a key either.
    const qsizetype close = text.indexOf(u']');
    if (close < 0)
        return std::nullopt;
    return text.mid(1, close - 1).trimmed();
}

std::optional<Entry> entryOf(const Line &line)
{
    // Code page 1251 is one byte per character, so offsets in the text are offsets in the line.
    const QString text = fromCp1251(line.text);
    const QString trimmed = text.trimmed();
    if (trimmed.startsWith(u';') || trimmed.startsWith(u'#') || trimmed.startsWith(u'['))
        return std::nullopt;
    // The key ends at the first '=', so "a=b=c" has key a and value b=c.
    const qsizetype equals = text.indexOf(u'=');
    if (equals < 0)
        return std::nullopt;
    Entry entry;
    entry.key = text.left(equals).trimmed();
    if (entry.key.isEmpty())
        return std::nullopt;
    // For "Port =  3" the '=' is at 5 and valueStart is 8, where the digit begins.
    entry.valueStart = equals + 1;
    while (entry.valueStart < text.size() && (text[entry.valueStart] == u' ' || text[entry.valueStart] == u'\t'))
        ++entry.valueStart;
    QString value = text.mid(equals + 1).trimmed();
    // Quotes come off only when the same kind closes the value: 'x' gives x, while "x' stays as it
    // is.
    if (value.size() >= 2 && (value.front() == u'"' || value.front() == u'\'') && value.back() == value.front())
        value = value.mid(1, value.size() - 2);
    entry.value = value;
    return entry;
}

// Calls visit(index, entry) for each key line inside the sections named section, in file order.
template <typename Visit> void forEachEntry(const std::vector<Line> &lines, const QString &section, Visit visit)
{
    bool inSection = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (const auto name = sectionOf(lines[i])) {
            // A section named again later is entered again, so its keys are visited too; visit
            // returning false ends the walk.
            inSection = sameName(*name, section);
            continue;
        }
        if (!inSection)
            continue;
        if (const auto entry = entryOf(lines[i]))
            if (!visit(i, *entry))
                return;
    }
}

bool badName(const QString &name, QChar forbidden)
{
    return name.trimmed().isEmpty() || name.contains(u'\n') || name.contains(u'\r') || name.contains(forbidden);
}

} // namespace

IniFile::IniFile(QString path) : path_(std::move(path)) {}

QString IniFile::read(const QString &section, const QString &key, const QString &defaultValue) const
{
    std::vector<Line> lines;
    if (loadLines(path_, lines, nullptr) != Load::Ok)
        return defaultValue;
    std::optional<QString> found;
    forEachEntry(lines, section, [&](std::size_t, const Entry &entry) {
        if (!sameName(entry.key, key))
            return true;
        found = entry.value;
        return false;
    });
    return found.value_or(defaultValue);
}

int IniFile::readInt(const QString &section, const QString &key, int defaultValue) const
{
    const QString text = read(section, key).trimmed();
    bool ok = false;
    int value = 0;
    // "$1F" gives 31 and "12" gives 12; text that does not parse gives defaultValue.
    if (text.startsWith(u'$'))
        value = text.mid(1).toInt(&ok, 16);
    else if (text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive))
        value = text.toInt(&ok, 16);
    else
        value = text.toInt(&ok, 10);
    return ok ? value : defaultValue;
}

QStringList IniFile::keys(const QString &section) const
{
    std::vector<Line> lines;
    if (loadLines(path_, lines, nullptr) != Load::Ok)
        return {};
    QStringList keys;
    forEachEntry(lines, section, [&](std::size_t, const Entry &entry) {
        // Each key is listed once, compared case-insensitively, in the spelling of its first line.
        const bool seen =
            std::any_of(keys.cbegin(), keys.cend(), [&](const QString &k) { return sameName(k, entry.key); });
        if (!seen)
            keys.append(entry.key);
        return true;
    });
    return keys;
}

bool IniFile::write(const QString &section, const QString &key, int value)
{
    return write(section, key, QString::number(value));
}

bool IniFile::write(const QString &section, const QString &key, const QString &value)
{
    error_.clear();
    // These would not read back as written: blank names, line breaks, ']' in a section, '=' in a
    // key, a key starting with '[', or a line break in a value. They are refused before the file
    // is touched.
    if (badName(section, u']') || badName(key, u'=') || key.trimmed().startsWith(u'[') || value.contains(u'\n') ||
        value.contains(u'\r')) {
        error_ = QStringLiteral("недопустимое имя или значение: [%1] %2").arg(section, key);
        return false;
    }

    std::vector<Line> lines;
    QString loadError;
    // A missing file is not an error: lines stays empty and the file is created below.
    if (loadLines(path_, lines, &loadError) == Load::Failed) {
        error_ = QStringLiteral("%1: %2").arg(path_, loadError);
        return false;
    }

    QByteArray lineEnd = "\n";
    for (const Line &line : lines)
        if (!line.end.isEmpty()) {
            lineEnd = line.end; // keep the file's own line ends
            break;
        }

    const QByteArray encodedValue = toCp1251(value);
    std::optional<std::size_t> keyLine;
    forEachEntry(lines, section, [&](std::size_t i, const Entry &entry) {
        if (!sameName(entry.key, key))
            return true;
        keyLine = i;
        // Everything from the value on is replaced, while the key and the blanks around '=' stay:
        // "Port = 3 ; c" becomes "Port = 5". Only the first matching key changes; later duplicates
        // keep their values.
        lines[i].text = lines[i].text.left(entry.valueStart) + encodedValue;
        return false;
    });

    if (!keyLine) {
        std::optional<std::size_t> header;
        for (std::size_t i = 0; i < lines.size() && !header; ++i)
            if (const auto name = sectionOf(lines[i]); name && sameName(*name, section))
                header = i;
        const Line newEntry{toCp1251(key.trimmed()) + '=' + encodedValue, lineEnd};
        if (header) {
            // After the section's last key, so the blank lines before the next section stay there.
            std::size_t insertAfter = *header;
            // The scan stops at the next header. For the lines "[A]", "x=1", "", "[B]", the new
            // key goes right after x=1.
            for (std::size_t i = *header + 1; i < lines.size() && !sectionOf(lines[i]); ++i)
                if (entryOf(lines[i]))
                    insertAfter = i;
            // The anchor line may be the file's last line, with no end; it gets one so that the
            // new key does not join it.
            if (lines[insertAfter].end.isEmpty())
                lines[insertAfter].end = lineEnd;
            lines.insert(lines.begin() + std::ptrdiff_t(insertAfter + 1), newEntry);
        } else {
            // A new section goes at the end, after a blank line unless the last line is already
            // blank.
            if (!lines.empty()) {
                if (lines.back().end.isEmpty())
                    lines.back().end = lineEnd;
                if (!fromCp1251(lines.back().text).trimmed().isEmpty())
                    lines.push_back(Line{{}, lineEnd});
            }
            lines.push_back(Line{'[' + toCp1251(section.trimmed()) + ']', lineEnd});
            lines.push_back(newEntry);
        }
    }

    QByteArray content;
    for (const Line &line : lines)
        content += line.text + line.end;

    QSaveFile file(path_);
    // Until commit() succeeds the old file is left as it was, so a failed write changes nothing on
    // disk.
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() || !file.commit()) {
        error_ = QStringLiteral("%1: %2").arg(path_, file.errorString());
        file.cancelWriting();
        return false;
    }
    return true;
}
