// Code page 1251, the INI file reader and writer, and Tavro.ini's typed settings.
#include "app_settings.h"
#include "cp1251.h"
#include "ini_file.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// The names of Tavro.ini in code page 1251, as iconv -t cp1251 gives them.
const QByteArray kConnectionCp1251("\xD1\xEE\xE5\xE4\xE8\xED\xE5\xED\xE8\xE5");
// Both names are written as exact bytes rather than through toCp1251, so the tests that compare
// against them do not check the encoder against itself.
const QByteArray kPortCp1251("\xCF\xEE\xF0\xF2");

// A byte string with its NULs, sized by the literal.
template <std::size_t N> QByteArray raw(const char (&bytes)[N])
{
    // N includes the literal's terminating NUL, which is dropped. NULs inside the literal stay,
    // whereas a QByteArray made from a plain char pointer would stop at the first one.
    return QByteArray(bytes, N - 1);
}

} // namespace

// Tests that read take their input from given.ini in a private temporary folder. init removes that
// file before each test function and each data row, so a test that never calls fileWith starts
// with no file.
class TestSettingsFiles : public QObject {
    Q_OBJECT

    QTemporaryDir dir_;

    QString path(const QString &name = QStringLiteral("Tavro.ini")) const { return dir_.filePath(name); }
    // Writes the bytes exactly as given, with no encoding, and aborts on a short write. The path
    // is always the same, so each call replaces the last content.
    QString fileWith(const QByteArray &content)
    {
        const QString p = path(QStringLiteral("given.ini"));
        QFile file(p);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
            qFatal("cannot prepare %s", qPrintable(p));
        return p;
    }
    // An unreadable file gives a marker that matches no expected content, so the comparison fails
    // visibly.
    static QByteArray contentOf(const QString &p)
    {
        QFile file(p);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<unreadable>");
    }
    // Converts source text, written in UTF-8, to code page bytes. It relies on the same encoder
    // these tests check.
    static QByteArray cp(const char *utf8) { return toCp1251(QString::fromUtf8(utf8)); }

private slots:
    // Runs before every test function and data row.
    void init() { QFile::remove(path(QStringLiteral("given.ini"))); }

    // ---- code page 1251 ---------------------------------------------------------------------

    void everyByteSurvivesDecodeAndEncode_data()
    {
        QTest::addColumn<int>("byte");
        // One row for each of the 256 byte values.
        for (int b = 0; b < 256; ++b)
            QTest::addRow("0x%02X", b) << b;
    }
    void everyByteSurvivesDecodeAndEncode()
    {
        QFETCH(int, byte);
        const QByteArray one(1, char(byte));
        const QString decoded = fromCp1251(one);
        // Each byte must decode to a single UTF-16 unit, not to nothing or to a pair, and must
        // encode back to itself.
        QCOMPARE(decoded.size(), 1);
        QCOMPARE(toCp1251(decoded), one);
    }

    void bytesDecodeToDistinctCharacters()
    {
        QByteArray all;
        for (int b = 0; b < 256; ++b)
            all.append(char(b));
        const QString text = fromCp1251(all);
        // No two bytes may decode to the same character.
        QCOMPARE(QSet<QChar>(text.cbegin(), text.cend()).size(), 256);
    }

    // Reference bytes from iconv -f utf-8 -t cp1251.
    void knownText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("section") << QStringLiteral("Соединение") << kConnectionCp1251;
        QTest::newRow("key") << QStringLiteral("Порт") << kPortCp1251;
        QTest::newRow("ascii") << QStringLiteral("SkinName=Neutral (internal)")
                               << QByteArray("SkinName=Neutral (internal)");
        QTest::newRow("yo") << QStringLiteral("Ёё") << QByteArray("\xA8\xB8");
        QTest::newRow("ukrainian") << QStringLiteral("ЇїІіЄєҐґ") << QByteArray("\xAF\xBF\xB2\xB3\xAA\xBA\xA5\xB4");
        QTest::newRow("signs") << QStringLiteral("№€‰™«»") << QByteArray("\xB9\x88\x89\x99\xAB\xBB");
        QTest::newRow("serbian") << QStringLiteral("ЂЉЊЋЏђљњћџ")
                                 << QByteArray("\x80\x8A\x8C\x8E\x8F\x90\x9A\x9C\x9E\x9F");
        // The NUL is kept on both sides: the QString is built from a QChar, and raw keeps it in
        // the bytes.
        QTest::newRow("nul inside") << QString(QChar(0)) + u'a' << raw("\0a");
    }
    void knownText()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
        QCOMPARE(fromCp1251(bytes), text);
    }

    void charactersOutsideTheCodePageBecomeQuestionMarks_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("greek") << QStringLiteral("Ωx") << QByteArray("?x");
        QTest::newRow("german") << QStringLiteral("ß") << QByteArray("?");
        // A character outside the BMP is a surrogate pair inside QString, but it becomes one
        // question mark, not two.
        QTest::newRow("outside BMP is one character") << QStringLiteral("a😀b") << QByteArray("a?b");
        // An unpaired surrogate also becomes a single question mark.
        QTest::newRow("lone surrogate") << QString(QChar(0xD800)) << QByteArray("?");
    }
    void charactersOutsideTheCodePageBecomeQuestionMarks()
    {
        QFETCH(QString, text);
        QFETCH(QByteArray, bytes);
        QCOMPARE(toCp1251(text), bytes);
    }

    // ---- reading ------------------------------------------------------------------------------

    void unusableFilesGiveDefaults_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("binary junk") << raw("\x00\xFF\xFE[\x01=\x02\n\x00\x00\xC0\xDE\r\r\n");
        // Lines without an equals sign are ignored, not read as keys with empty values.
        QTest::newRow("no equals signs") << "[" + kConnectionCp1251 + "]\n" + kPortCp1251 + " 5\nrubbish\n";
        // An unclosed bracket does not open the section, so the key after it belongs to no
        // section.
        QTest::newRow("unclosed section") << "[" + kConnectionCp1251 + "\n" + kPortCp1251 + "=5\n";
        // Keys before the first section header, or under a different section, do not count toward
        // this one.
        QTest::newRow("key before any section") << kPortCp1251 + "=5\n[Other]\nx=1\n";
        QTest::newRow("key in another section") << "[Other]\n" + kPortCp1251 + "=5\n";
        // Both semicolon and hash start a comment line.
        QTest::newRow("commented out") << "[" + kConnectionCp1251 + "]\n;" + kPortCp1251 + "=5\n#" + kPortCp1251 +
                                              "=6\n";
        // The names are stored as UTF-8, which does not match because the file is decoded as code
        // page 1251.
        QTest::newRow("utf-8 names") << QStringLiteral("[Соединение]\nПорт=5\n").toUtf8();
        // The file is larger than kMaxFileSize, so even its valid first lines are not read.
        QTest::newRow("too large") << "[" + kConnectionCp1251 + "]\n" + kPortCp1251 + "=5\n" +
                                          QByteArray(IniFile::kMaxFileSize, ';');
    }
    void unusableFilesGiveDefaults()
    {
        QFETCH(QByteArray, content);
        const IniFile ini(fileWith(content));
        QCOMPARE(ini.read(AppSettings::kConnection, AppSettings::kPort, QStringLiteral("dflt")),
                 QStringLiteral("dflt"));
        QCOMPARE(ini.readInt(AppSettings::kConnection, AppSettings::kPort, 7), 7);
        // keys() is empty as well, so nothing is read from this section at all.
        QVERIFY(ini.keys(AppSettings::kConnection).isEmpty());
    }

    void missingOrUnreadablePathsGiveDefaults_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("missing") << path(QStringLiteral("absent.ini"));
        QTest::newRow("directory") << dir_.path();
        QTest::newRow("empty path") << QString();
        // A file that never ends still gives defaults.
        QTest::newRow("endless device") << QStringLiteral("/dev/zero");
    }
    void missingOrUnreadablePathsGiveDefaults()
    {
        QFETCH(QString, file);
        const IniFile ini(file);
        QCOMPARE(ini.read(QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("dflt")), QStringLiteral("dflt"));
        QCOMPARE(ini.readInt(QStringLiteral("a"), QStringLiteral("b"), -4), -4);
    }

    void readsValues_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        // Each row reads one key. The default "dflt" tells a missing key apart from an empty
        // value.
        const QByteArray conn = "[" + kConnectionCp1251 + "]\n";
        QTest::newRow("plain") << conn + kPortCp1251 + "=5\n"
                               << "Соединение"
                               << "Порт"
                               << "5";
        // Blanks around the brackets, inside them, before the key and around the equals sign are
        // all trimmed.
        QTest::newRow("blanks around") << "  [ " + kConnectionCp1251 + " ]  \n\t" + kPortCp1251 + " =  5 \n"
                                       << "Соединение"
                                       << "Порт"
                                       << "5";
        // The carriage return of a CRLF ending is not kept in the value.
        QTest::newRow("crlf") << "[" + kConnectionCp1251 + "]\r\n" + kPortCp1251 + "=5\r\n"
                              << "Соединение"
                              << "Порт"
                              << "5";
        QTest::newRow("no final line end") << conn + kPortCp1251 + "=5"
                                           << "Соединение"
                                           << "Порт"
                                           << "5";
        // Section and key match regardless of case, for Cyrillic here and for Latin two rows
        // below.
        QTest::newRow("section in lower case") << cp("[соединение]\nпорт=5\n") << "Соединение"
                                               << "Порт"
                                               << "5";
        QTest::newRow("asked in upper case") << conn + kPortCp1251 + "=5\n"
                                             << "СОЕДИНЕНИЕ"
                                             << "ПОРТ"
                                             << "5";
        QTest::newRow("latin case") << QByteArray("[SKINS]\nskinname=Wood (internal)\n") << "skins"
                                    << "SkinName"
                                    << "Wood (internal)";
        // When a key appears twice, the first value is read.
        QTest::newRow("first of two wins") << conn + kPortCp1251 + "=5\n" + kPortCp1251 + "=6\n"
                                           << "Соединение"
                                           << "Порт"
                                           << "5";
        // Surrounding double quotes are removed from the value.
        QTest::newRow("quoted") << cp("[Скины]\nSkinName=\"Wood (internal)\"\n") << "Скины"
                                << "SkinName"
                                << "Wood (internal)";
        // The literal is stored as UTF-8, so its section name is replaced with the code page
        // bytes. Only the first equals sign splits the key from the value.
        QTest::newRow("equals in value") << QByteArray("[Порты]\nComm1=/tmp/a=b\n").replace("Порты", cp("Порты"))
                                         << "Порты"
                                         << "Comm1"
                                         << "/tmp/a=b";
        QTest::newRow("cyrillic value") << cp("[Скины]\nSkinName=Дерево\n") << "Скины"
                                        << "SkinName"
                                        << "Дерево";
        // An empty value reads as empty, not as the default.
        QTest::newRow("empty value") << conn + kPortCp1251 + "=\n"
                                     << "Соединение"
                                     << "Порт"
                                     << "";
        // Junk lines before the section and inside it are skipped without losing the key that
        // follows.
        QTest::newRow("after junk") << raw("\x00\xFF\n") + conn + "\x01\x02\n" + kPortCp1251 + "=5\n"
                                    << "Соединение"
                                    << "Порт"
                                    << "5";
    }
    void readsValues()
    {
        QFETCH(QByteArray, content);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QCOMPARE(IniFile(fileWith(content)).read(section, key, QStringLiteral("dflt")), value);
    }

    void readsIntegers_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<int>("expected");
        // -1 is the default passed in, so a row expecting -1 means the value was rejected.
        QTest::newRow("decimal") << QByteArray("12") << 12;
        QTest::newRow("blanks") << QByteArray("  12  ") << 12;
        QTest::newRow("negative") << QByteArray("-3") << -3;
        QTest::newRow("plus") << QByteArray("+3") << 3;
        // Hexadecimal is accepted with either a 0x or a $ prefix, in either letter case.
        QTest::newRow("hex 0x") << QByteArray("0x1F") << 31;
        QTest::newRow("hex dollar") << QByteArray("$1f") << 31;
        // Any trailing character, a fraction or a blank inside the number rejects the whole value.
        QTest::newRow("trailing letters") << QByteArray("12a") << -1;
        QTest::newRow("fraction") << QByteArray("1.5") << -1;
        QTest::newRow("empty") << QByteArray() << -1;
        QTest::newRow("words") << QByteArray("COM3") << -1;
        // A value beyond the int range is rejected rather than wrapped.
        QTest::newRow("too large") << QByteArray("99999999999") << -1;
        QTest::newRow("inner blank") << QByteArray("1 2") << -1;
    }
    void readsIntegers()
    {
        QFETCH(QByteArray, value);
        QFETCH(int, expected);
        const IniFile ini(fileWith("[A]\nN=" + value + "\n"));
        // The lookup uses lower case against [A] and N, so integer reads are case-insensitive too.
        QCOMPARE(ini.readInt(QStringLiteral("a"), QStringLiteral("n"), -1), expected);
    }

    void listsKeysInFileOrderOnce()
    {
        const IniFile ini(fileWith(
            cp("[Порты]\nComm3=/a\n; note\ncomm1=/b\nCOMM3=/c\njunk\n[Other]\nComm9=/d\n[порты]\nComm2=/e\n")));
        // Keys come from every section with that name, in file order. A repeated key keeps the
        // spelling of its first occurrence. Comments, junk and keys in other sections are left
        // out.
        QCOMPARE(ini.keys(QStringLiteral("Порты")), (QStringList{"Comm3", "comm1", "Comm2"}));
        QVERIFY(ini.keys(QStringLiteral("Absent")).isEmpty());
    }

    // ---- writing ------------------------------------------------------------------------------

    void writesChangeOnlyTheirLine_data()
    {
        // Each row compares the exact bytes of the file after one write.
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QByteArray>("after");

        const QString conn = QStringLiteral("Соединение"), port = QStringLiteral("Порт");
        // A new file gets the section header and the key, with LF line endings.
        QTest::newRow("new file") << QByteArray() << conn << port << "1" << cp("[Соединение]\nПорт=1\n");
        // Every other line, comments and blank lines included, stays byte for byte.
        QTest::newRow("replace in place")
            << cp("; Tavro\n[Соединение]\nПорт=5\nСкорость=9600\n\n[Скины]\nSkinName=Wood (internal)\n") << conn << port
            << "4" << cp("; Tavro\n[Соединение]\nПорт=4\nСкорость=9600\n\n[Скины]\nSkinName=Wood (internal)\n");
        // The leading blanks, the key's spelling and the blanks around the equals sign stay. The
        // old value and its trailing comment are replaced.
        QTest::newRow("keeps the key's spelling and spacing")
            << cp("[соединение]\n  порт =  5  ; old\n") << conn << port << "12" << cp("[соединение]\n  порт =  12\n");
        // New lines follow the file's own line endings.
        QTest::newRow("keeps crlf") << cp("[Соединение]\r\nПорт=5\r\nX=1\r\n") << conn << port << "4"
                                    << cp("[Соединение]\r\nПорт=4\r\nX=1\r\n");
        // A new key goes right after the section's last key line, ahead of any trailing comments
        // and blank lines.
        QTest::newRow("key added after the section's last key")
            << cp("[Соединение]\nСкорость=9600\n; c\n\n[Скины]\nSkinName=x\n") << conn << port << "2"
            << cp("[Соединение]\nСкорость=9600\nПорт=2\n; c\n\n[Скины]\nSkinName=x\n");
        // A section header without a line end gets one before the new key is added.
        QTest::newRow("key added to an empty last section without line end")
            << cp("[A]\nx=1\n[Соединение]") << conn << port << "3" << cp("[A]\nx=1\n[Соединение]\nПорт=3\n");
        // A new section goes at the end, after one blank line.
        QTest::newRow("section appended at the end") << cp("[Other]\nk=v\n; comment\n") << conn << port << "3"
                                                     << cp("[Other]\nk=v\n; comment\n\n[Соединение]\nПорт=3\n");
        // A missing final line end is added first, then the blank line.
        QTest::newRow("section appended after a missing line end")
            << cp("[Other]\nk=v") << conn << port << "3" << cp("[Other]\nk=v\n\n[Соединение]\nПорт=3\n");
        // An existing blank line is not doubled, and the added lines use CRLF like the rest of the
        // file.
        QTest::newRow("section appended after a blank line") << cp("[Other]\r\nk=v\r\n\r\n") << conn << port << "3"
                                                             << cp("[Other]\r\nk=v\r\n\r\n[Соединение]\r\nПорт=3\r\n");
        // Garbled lines are kept as they are, and the section is appended after them.
        QTest::newRow("garbled lines kept")
            << raw("\x00\xFF junk\n=\n[broken\n\x01\x02\x03") << conn << port << "1"
            << raw("\x00\xFF junk\n=\n[broken\n\x01\x02\x03\n\n") + cp("[Соединение]\nПорт=1\n");
        // Of two identical keys, only the first is changed, which matches how reads take the
        // first.
        QTest::newRow("first of two keys changed")
            << cp("[Соединение]\nПорт=5\nПорт=6\n") << conn << port << "1" << cp("[Соединение]\nПорт=1\nПорт=6\n");
        QTest::newRow("cyrillic value") << QByteArray() << QStringLiteral("Скины") << QStringLiteral("SkinName")
                                        << QStringLiteral("Дерево") << cp("[Скины]\nSkinName=Дерево\n");
    }
    void writesChangeOnlyTheirLine()
    {
        QFETCH(QByteArray, before);
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        QFETCH(QByteArray, after);
        // An empty "before" means no file at all; init has already removed given.ini.
        const QString p = before.isEmpty() ? path(QStringLiteral("given.ini")) : fileWith(before);
        IniFile ini(p);
        QVERIFY2(ini.write(section, key, value), qPrintable(ini.errorString()));
        QCOMPARE(contentOf(p), after);
        // Reading back gives the value just written.
        QCOMPARE(ini.read(section, key), value);
    }

    void namesOnDiskAreCp1251Bytes()
    {
        const QString p = path(QStringLiteral("given.ini"));
        IniFile ini(p);
        QVERIFY(ini.write(QStringLiteral("Соединение"), QStringLiteral("Порт"), 3));
        const QByteArray raw = contentOf(p);
        QVERIFY(raw.contains("[" + kConnectionCp1251 + "]"));
        QVERIFY(raw.contains(kPortCp1251 + "=3"));
        // The names are never stored in UTF-8.
        QVERIFY(!raw.contains(QStringLiteral("Порт").toUtf8()));
    }

    void invalidNamesAndValuesAreRefused_data()
    {
        QTest::addColumn<QString>("section");
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("value");
        QTest::newRow("empty section") << ""
                                       << "k"
                                       << "v";
        QTest::newRow("bracket in section") << "a]b"
                                            << "k"
                                            << "v";
        // A key made only of blanks counts as empty once it is trimmed.
        QTest::newRow("empty key") << "s"
                                   << " "
                                   << "v";
        QTest::newRow("equals in key") << "s"
                                       << "a=b"
                                       << "v";
        // A key that starts with a bracket would read back as a section header.
        QTest::newRow("key like a section") << "s"
                                            << "[x"
                                            << "v";
        // A line break in the value would split the line in two.
        QTest::newRow("line break in value") << "s"
                                             << "k"
                                             << "a\nb";
        QTest::newRow("carriage return in value") << "s"
                                                  << "k"
                                                  << "a\rb";
    }
    void invalidNamesAndValuesAreRefused()
    {
        QFETCH(QString, section);
        QFETCH(QString, key);
        QFETCH(QString, value);
        const QByteArray before = "[s]\nk=old\n";
        const QString p = fileWith(before);
        IniFile ini(p);
        // A refused write returns false, sets a message and leaves the file untouched.
        QVERIFY(!ini.write(section, key, value));
        QVERIFY(!ini.errorString().isEmpty());
        QCOMPARE(contentOf(p), before);
    }

    void failedWritesLeaveTheFileAsItWas()
    {
        // The parent is a plain file: no one, root included, can create a file under it.
        const QString blocker = fileWith("[A]\nx=1\n");
        IniFile unwritable(blocker + QStringLiteral("/Tavro.ini"));
        QVERIFY(!unwritable.write(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
        QVERIFY(!unwritable.errorString().isEmpty());

        // The file is over the size limit, so the write fails and the file stays exactly as it
        // was.
        const QByteArray huge = "[A]\nx=1\n" + QByteArray(IniFile::kMaxFileSize, 'z');
        const QString hugePath = fileWith(huge);
        IniFile tooLarge(hugePath);
        QVERIFY(!tooLarge.write(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
        QVERIFY(!tooLarge.errorString().isEmpty());
        QCOMPARE(contentOf(hugePath), huge);

        // A write to a path that is a directory also fails.
        IniFile intoDirectory(dir_.path());
        QVERIFY(!intoDirectory.write(QStringLiteral("A"), QStringLiteral("x"), QStringLiteral("2")));
    }

    void writeLeavesNoTemporaryFiles()
    {
        QTemporaryDir own;
        IniFile ini(own.filePath(QStringLiteral("Tavro.ini")));
        for (int i = 0; i < 3; ++i)
            QVERIFY(ini.write(QStringLiteral("A"), QStringLiteral("x"), i));
        // Hidden files are included, so a leftover temporary file with a leading dot would be
        // caught.
        QCOMPARE(QDir(own.path()).entryList(QDir::Files | QDir::Hidden), QStringList{QStringLiteral("Tavro.ini")});
    }

    // ---- Tavro.ini ----------------------------------------------------------------------------

    void defaultsWithoutFile()
    {
        // The folder does not exist either.
        const AppSettings settings(path(QStringLiteral("none/Tavro.ini")));
        QCOMPARE(settings.port(), 1);
        QCOMPARE(settings.speed(), 9600);
        QCOMPARE(settings.parity(), 0);
        QCOMPARE(settings.skinName(), QStringLiteral("Neutral (internal)"));
        // Every number from 1 to 16 has no device until the file names one.
        for (int n = 1; n <= 16; ++n)
            QVERIFY(settings.portDevice(n).isEmpty());
        QVERIFY(!QFile::exists(settings.filePath())); // reading creates nothing
    }

    void keptInTheUsersConfigurationDirectory()
    {
        QTemporaryDir home;
        // Saved so that the environment can be restored for the tests that follow.
        const QByteArray saved = qgetenv("XDG_CONFIG_HOME");
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.path()));
        // The default path is taken from XDG_CONFIG_HOME at construction, so the variable can be
        // restored right after.
        const AppSettings settings;
        // A null value means the variable was unset, which is different from set but empty.
        if (saved.isNull())
            qunsetenv("XDG_CONFIG_HOME");
        else
            qputenv("XDG_CONFIG_HOME", saved);

        const QString expected = home.path() + QStringLiteral("/Tavro/Tavro.ini");
        QCOMPARE(settings.filePath(), expected);
        QVERIFY(!QFile::exists(expected));
        // A copy, because settings is const and setPort changes it.
        AppSettings writer = settings;
        QVERIFY2(writer.setPort(4), qPrintable(writer.errorString())); // creates the directory
        QVERIFY(QFile::exists(expected));
        // A fresh AppSettings on the same path reads back what was written.
        QCOMPARE(AppSettings(expected).port(), 4);
    }

    void typedValuesUseTheirSectionsAndKeys()
    {
        const QString p = path(QStringLiteral("typed.ini"));
        // Starts without a file, so the exact content can be compared.
        QFile::remove(p);
        AppSettings settings(p);
        QVERIFY(settings.setPort(5));
        QVERIFY(settings.setSpeed(19200));
        QVERIFY(settings.setSkinName(QStringLiteral("Wood (internal)")));
        // Three writes build two sections in call order, with a blank line before the second.
        QCOMPARE(contentOf(p), cp("[Соединение]\nПорт=5\nСкорость=19200\n\n[Скины]\nSkinName=Wood (internal)\n"));
        QCOMPARE(settings.port(), 5);
        QCOMPARE(settings.speed(), 19200);
        QCOMPARE(settings.skinName(), QStringLiteral("Wood (internal)"));
    }

    void readsParityAndPortDevices()
    {
        // Blanks around a device are trimmed, and key case does not matter.
        const AppSettings settings(
            fileWith(cp("[Соединение]\nПаритет=2\n[Порты]\nComm3= /dev/ttyUSB1 \ncomm16=/dev/ttyS0\n")));
        QCOMPARE(settings.parity(), 2);
        QCOMPARE(settings.portDevice(3), QStringLiteral("/dev/ttyUSB1"));
        QCOMPARE(settings.portDevice(16), QStringLiteral("/dev/ttyS0"));
        QVERIFY(settings.portDevice(1).isEmpty());
    }

    void garbledNumbersGiveDefaults()
    {
        // Values that are not numbers, or are empty, fall back to the defaults.
        const AppSettings settings(fileWith(cp("[Соединение]\nПорт=COM3\nСкорость=fast\nПаритет=\n")));
        QCOMPARE(settings.port(), 1);
        QCOMPARE(settings.speed(), 9600);
        QCOMPARE(settings.parity(), 0);
    }

    void unwritableLocationIsReported()
    {
        const QString blocker = fileWith("x");
        // The parent is a plain file, so the folder cannot be created.
        AppSettings settings(blocker + QStringLiteral("/Tavro/Tavro.ini"));
        QVERIFY(!settings.setPort(2));
        QVERIFY(!settings.errorString().isEmpty());
        // A failed set leaves the value read unchanged, still the default.
        QCOMPARE(settings.port(), 1);
    }
};

// QTEST_GUILESS_MAIN runs the tests under a QCoreApplication.
QTEST_GUILESS_MAIN(TestSettingsFiles)
#include "tst_settings_files.moc"
