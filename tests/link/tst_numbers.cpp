// Numbers in and out of texts: what each parser accepts and refuses in a C, a Russian and a German
// locale (and the message its throwing form gives), and what each formatter writes.
#include "numbers.h"
#include "scoped_locale.h"

#include <QtTest>

#include <cmath>
#include <limits>
#include <optional>

using namespace tavro;
using namespace tavro::test;

// Checks the number parsers and formatters from numbers.h by running data-driven QtTest slots:
// each `_data` slot fills a table of rows, and the matching slot runs once per row. Most slots set
// the default locale with ScopedLocale, because the functions under test take no locale argument.
// A parser slot then checks that the optional-returning form, the throwing form (read through
// thrownBy) and any defaulting or error-reporting form agree on the same text. Formatter tables
// give expected texts either literally or as English-style strings that inLocale rewrites with
// each locale's separators. The last slot checks that ScopedLocale restores the default locale,
// which every other table relies on.
Q_DECLARE_METATYPE(tavro::ValueStyle)

namespace {

// Expected from NoInfoText and from ValueToText for no-data, NaN and infinite rows;
// valueTexts_data compares against it to keep those rows out of the separator translation.
const QString kNoInfo = QStringLiteral("нет информ.");
// The instrument keeps the primary values 1.3 times the nominal ones; the ratio fields show nominal.
constexpr double kInverse13 = 0.7692307692307692;

// The literal rows show the separators the tests count on: C uses a point and no groups, Russian a
// comma and U+00A0 groups, German a comma and point groups, English a point and comma groups.
const QLocale kC = QLocale::c();
const QLocale kRu(QLocale::Russian, QLocale::Russia);
const QLocale kDe(QLocale::German, QLocale::Germany);
const QLocale kEn(QLocale::English, QLocale::UnitedStates);

// Single-precision limits used both for the single parsers' range edges and for the formatters'
// extreme rows.
constexpr float kFloatMax = std::numeric_limits<float>::max();
constexpr float kInf = std::numeric_limits<float>::infinity();
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();

// What a throwing form said, or nothing when it did not throw.
template <typename F> QString thrownBy(F &&f)
{
    // Only ConversionError is caught; any other exception leaves the slot. A throwing form that
    // returns normally yields an empty QString, so tables can use an empty refusal to mean the
    // text is accepted.
    try {
        f();
    } catch (const ConversionError &e) {
        return e.text();
    }
    return QString();
}

// The exact message expected for unreadable text. The text is quoted as given, blanks included, so
// the " x " row in singles expects the blanks inside the quotes.
QString notANumber(const QString &text)
{
    return QStringLiteral("'%1' — не число").arg(text);
}

// The message expected for text that reads as a number but lies outside the single range, such as
// "3.5e38" or "inf" in singles.
QString outOfRange(const QString &text)
{
    return QStringLiteral("'%1' — число вне допустимого диапазона").arg(text);
}

// An English-looking number ("12,345.678") with the locale's own separators and minus.
QString inLocale(const QString &english, const QLocale &locale)
{
    // Works character by character, so it expects an ASCII English layout and passes digits
    // through. For example, "-98,765.4297" becomes "-98.765,4297" for German, and a Russian group
    // separator becomes whatever the locale reports, which the literal row shows is U+00A0.
    QString out;
    for (QChar c : english) {
        if (c == QLatin1Char(','))
            out += locale.groupSeparator();
        else if (c == QLatin1Char('.'))
            out += locale.decimalPoint();
        else if (c == QLatin1Char('-'))
            out += locale.negativeSign();
        else
            out += c;
    }
    return out;
}

} // namespace

// Each private slot that has a matching `_data` slot runs once per row, named by the row tag; the
// slots without one run once.
class TestNumbers : public QObject {
    Q_OBJECT

private slots:
    // ---- parsers --------------------------------------------------------------------------------

    void integers_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("wide");   // ParseInt64 reads it
        QTest::addColumn<bool>("narrow"); // ParseInt reads it too
        QTest::addColumn<qint64>("value");
        // Texts go through fromUtf8 so that the bytes of U+00A0 in the narrow literals become one
        // QChar.
        auto row = [](const char *tag, const QLocale &locale, const char *text, bool wide, bool narrow, qint64 value) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << wide << narrow << value;
        };
        row("C whole", kC, "120", true, true, 120);
        row("C minus and blanks", kC, " -7 ", true, true, -7);
        row("C plus", kC, "+12", true, true, 12);
        row("C tab and line feed", kC, "\t12\n", true, true, 12);
        // The leading zero does not switch to octal: the text reads as twelve, not ten.
        row("C leading zero is not octal", kC, "012", true, true, 12);
        row("C minus zero", kC, "-0", true, true, 0);
        row("C empty", kC, "", false, false, 0);
        row("C blanks only", kC, "   ", false, false, 0);
        row("C lone minus", kC, "-", false, false, 0);
        row("C letter", kC, "12a", false, false, 0);
        row("C blank inside", kC, "1 2", false, false, 0);
        row("C hexadecimal", kC, "0x10", false, false, 0);
        row("C decimal point", kC, "1.0", false, false, 0);
        row("C exponent", kC, "1e3", false, false, 0);
        // The edge rows pin both ranges: 2147483647 fits both parsers, 2147483648 only ParseInt64,
        // and 9223372036854775808, one past the 64-bit maximum, fits neither.
        row("C largest int", kC, "2147483647", true, true, 2147483647);
        // Written as -2147483647 - 1, the usual way to spell the smallest int, because 2147483648
        // on its own is not an int literal.
        row("C smallest int", kC, "-2147483648", true, true, -2147483647 - 1);
        row("C above an int", kC, "2147483648", true, false, 2147483648);
        row("C below an int", kC, "-2147483649", true, false, -2147483649);
        row("C eleven digits", kC, "99999999999", true, false, 99999999999);
        row("C largest 64-bit", kC, "9223372036854775807", true, false, std::numeric_limits<qint64>::max());
        row("C above 64 bits", kC, "9223372036854775808", false, false, 0);
        row("ru negative", kRu, "-5", true, true, -5);
        // Group separators and decimal marks are refused by the integer parsers in every locale,
        // including the locale's own U+00A0 and a plain blank.
        row("ru group separator", kRu, "1\u00A0000", false, false, 0);
        row("ru blank as group separator", kRu, "1 000", false, false, 0);
        row("ru decimal comma", kRu, "1,5", false, false, 0);
        row("de whole with blanks", kDe, " 247 ", true, true, 247);
        row("de group separator", kDe, "1.000", false, false, 0);
        row("de decimal comma", kDe, "1,5", false, false, 0);
    }
    void integers()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(bool, wide);
        QFETCH(bool, narrow);
        QFETCH(qint64, value);
        // Sets the default locale for this row only; the parsers read that default, and the
        // destructor restores it before the next row.
        const ScopedLocale scoped(locale);

        const std::optional<qint64> v64 = ParseInt64(text);
        QCOMPARE(v64.has_value(), wide);
        if (wide)
            QCOMPARE(*v64, value);
        const std::optional<int> v = ParseInt(text);
        QCOMPARE(v.has_value(), narrow);
        if (narrow) {
            // Widened to qint64 so both sides of QCOMPARE have the same type, which QCOMPARE
            // requires.
            QCOMPARE(qint64(*v), value);
            QCOMPARE(StrToInt(text), int(value));
        }
        // -99 is not the value of any row, so a refused row cannot pass by accident: StrToIntDef
        // must return the default exactly when ParseInt refuses.
        QCOMPARE(StrToIntDef(text, -99), narrow ? int(value) : -99);
        // The throwing integer form has a message of its own, different from the one notANumber
        // builds, and it throws exactly when ParseInt refuses, including for texts that ParseInt64
        // accepts.
        QCOMPARE(thrownBy([&] { StrToInt(text); }),
                 narrow ? QString() : QStringLiteral("'%1' — не целое число").arg(text));
    }

    void decimals_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("accepted");
        QTest::addColumn<double>("value");
        QTest::addColumn<bool>("pointToo"); // read by the current outputs' parser in the C form instead
        auto row = [](const char *tag, const QLocale &locale, const char *text, bool accepted, double value) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << accepted << value << false;
        };
        // Refused in the locale's form; only the parser of the program's own point texts reads it.
        auto pointOnly = [](const char *tag, const QLocale &locale, const char *text, double value) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << false << value << true;
        };
        // ParseFloat in C is looser than the integer parsers: it accepts a missing leading or
        // trailing digit, an exponent, a plus sign, and the words inf and nan.
        row("C point", kC, "12.5", true, 12.5);
        row("C comma", kC, "12,5", false, 0);
        row("C no leading digit", kC, ".5", true, 0.5);
        row("C no trailing digit", kC, "5.", true, 5);
        row("C exponent", kC, "1.5e3", true, 1500);
        row("C plus", kC, "+5", true, 5);
        row("C blanks only", kC, "   ", false, 0);
        row("C lone minus", kC, "-", false, 0);
        row("C blank as group separator", kC, "1 000", false, 0);
        row("C infinity", kC, "inf", true, std::numeric_limits<double>::infinity());
        row("C not a number", kC, "nan", true, std::numeric_limits<double>::quiet_NaN());
        // A text beyond the double range is refused rather than read as infinity, although "inf"
        // itself is accepted.
        row("C overflow", kC, "1e999", false, 0);
        row("en point", kEn, "19.95", true, 19.95);
        // The English comma is not taken as a group separator, so "19,950" is refused rather than
        // read as 19950.
        row("en comma is no group separator", kEn, "19,950", false, 0);
        row("en grouped thousands refused", kEn, "1,234.5", false, 0);
        row("ru comma", kRu, "19,95", true, 19.95);
        // The blanks around it are accepted, but the point is not Russian, so only
        // ParseFloatAnyMark reads this as 19.95.
        pointOnly("ru point", kRu, " 19.95 ", 19.95);
        row("ru exponent", kRu, "1,5e3", true, 1500);
        row("ru letters", kRu, "12a", false, 0);
        row("ru empty", kRu, "", false, 0);
        row("ru group separator", kRu, "1\u00A0000", false, 0);
        row("de negative", kDe, "-0,5", true, -0.5);
        pointOnly("de point", kDe, "1.5", 1.5);
        // Typed in a German locale this is a thousand with a group separator: refused, never 1.0.
        pointOnly("de group separator", kDe, "1.000", 1.0);
        row("de grouped with decimals refused", kDe, "1.000,5", false, 0);
    }
    // For each row, ParseFloat and StrToFloat must both accept or both refuse. ParseFloatAnyMark
    // and StrToFloatAnyMark must do the same and also accept the pointOnly rows.
    void decimals()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(bool, accepted);
        QFETCH(double, value);
        QFETCH(bool, pointToo);
        const ScopedLocale scoped(locale);

        const std::optional<double> v = ParseFloat(text);
        QCOMPARE(v.has_value(), accepted);
        if (accepted) {
            QCOMPARE(*v, value);
            QCOMPARE(StrToFloat(text), value);
        }
        QCOMPARE(thrownBy([&] { StrToFloat(text); }), accepted ? QString() : notANumber(text));

        // The AnyMark pair accepts everything ParseFloat does plus the pointOnly rows; for
        // example, German "1.000" is refused by ParseFloat but read as 1.0 here.
        const bool anyMark = accepted || pointToo;
        const std::optional<double> w = ParseFloatAnyMark(text);
        QCOMPARE(w.has_value(), anyMark);
        // Skipped for the "nan" row, so there only acceptance by the AnyMark parser is checked.
        if (anyMark && !std::isnan(value))
            QCOMPARE(*w, value);
        QCOMPARE(thrownBy([&] { StrToFloatAnyMark(text); }), anyMark ? QString() : notANumber(text));
    }

    void singles_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("refusal"); // empty when the text is accepted
        auto accept = [](const char *tag, const QLocale &locale, const char *text, float value) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << value << QString();
        };
        // Takes the message builder rather than a ready message, so the expected refusal quotes
        // the row's own text.
        auto refuse = [](const char *tag, const QLocale &locale, const char *text, QString (*why)(const QString &)) {
            const QString t = QString::fromUtf8(text);
            // The value 0.0f is never compared for a refused row, because the slot checks the
            // value only when the text is accepted.
            QTest::newRow(tag) << locale << t << 0.0f << why(t);
        };
        accept("C point", kC, "57.7", 57.7f);
        // This text rounds to the largest single, so it must be accepted and equal kFloatMax
        // exactly.
        accept("C just below the largest single", kC, "3.4028234e38", kFloatMax);
        // Underflow is not an error: 1e-50 reads as zero, while overflow past the single range is
        // refused as out of range.
        accept("C too small for a single reads as zero", kC, "1e-50", 0.0f);
        refuse("C above the largest single", kC, "3.5e38", outOfRange);
        refuse("C below the lowest single", kC, "-3.5e38", outOfRange);
        // The three refusals differ: "inf" is out of range, "nan" is not a number, and "1e999" is
        // not a number either, matching ParseFloat's refusal of it.
        refuse("C infinity", kC, "inf", outOfRange);
        refuse("C not a number", kC, "nan", notANumber);
        refuse("C overflow", kC, "1e999", notANumber);
        refuse("C comma", kC, "57,7", notANumber);
        accept("ru comma", kRu, "57,7", 57.7f);
        accept("ru blanks", kRu, " 5 ", 5.0f);
        refuse("ru letters, as typed", kRu, " x ", notANumber);
        refuse("ru empty", kRu, "", notANumber);
        refuse("ru group separator", kRu, "1\u00A0000", notANumber);
        accept("de negative", kDe, "-0,5", -0.5f);
        refuse("de grouped", kDe, "1.000,5", notANumber);
    }
    // ParseSingle reports its reason through the error pointer, the form without a pointer must
    // agree on acceptance, and TextToSingle must throw exactly that reason.
    void singles()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(float, value);
        QFETCH(QString, refusal);
        const ScopedLocale scoped(locale);

        QString error;
        // Left empty when the text is accepted; the row's refusal column is empty in exactly that
        // case, so one comparison checks both outcomes.
        const std::optional<float> v = ParseSingle(text, &error);
        QCOMPARE(v.has_value(), refusal.isEmpty());
        QCOMPARE(error, refusal);
        QCOMPARE(ParseSingle(text).has_value(), v.has_value()); // no place for the reason
        if (v) {
            QCOMPARE(*v, value);
            QCOMPARE(TextToSingle(text), value);
        }
        QCOMPARE(thrownBy([&] { TextToSingle(text); }), refusal);
    }

    void limitedSingles_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<float>("limit");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("refusal"); // empty when the text is accepted
        auto accept = [](const char *tag, const QLocale &locale, const char *text, float limit, float value) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << limit << value << QString();
        };
        auto refuse = [](const char *tag, const QLocale &locale, const char *text, QString (*why)(const QString &)) {
            const QString t = QString::fromUtf8(text);
            QTest::newRow(tag) << locale << t << 1000.0f << 0.0f << why(t);
        };
        // Only the upper side is clamped. Texts above the limit, even 1e300 or "inf", read as the
        // limit, while anything below the lowest single or "-inf" is refused as out of range.
        accept("C below the limit", kC, "500", 1000.0f, 500.0f);
        accept("C at the limit", kC, "1000", 1000.0f, 1000.0f);
        // 1000.0001 reads as a single just above 1000, and the limit pulls it back to exactly
        // 1000.
        accept("C just above the limit", kC, "1000.0001", 1000.0f, 1000.0f);
        accept("C far beyond a single", kC, "1e300", 1000.0f, 1000.0f);
        accept("C infinity", kC, "inf", 1000.0f, 1000.0f);
        accept("C negative", kC, "-250", 1000.0f, -250.0f);
        refuse("C below the lowest single", kC, "-3.5e38", outOfRange);
        refuse("C minus infinity", kC, "-inf", outOfRange);
        refuse("C not a number", kC, "nan", notANumber);
        refuse("C letters", kC, "x", notANumber);
        accept("ru comma", kRu, "999,5", 1000.0f, 999.5f);
        // Here the limit is raised to 10000, so 10000.5 reads as 10000 and shows that the limit is
        // the one passed in.
        accept("ru above the limit", kRu, "10000,5", 10000.0f, 10000.0f);
        refuse("ru empty", kRu, "", notANumber);
        accept("de negative", kDe, "-0,5", 10.0f, -0.5f);
        refuse("de grouped", kDe, "1.000,5", notANumber);
    }
    void limitedSingles()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(float, limit);
        QFETCH(float, value);
        QFETCH(QString, refusal);
        const ScopedLocale scoped(locale);

        QString error;
        // Same pattern as singles: the reason lands in error only on refusal, the form without a
        // pointer must agree, and LimitedSingle throws that same reason.
        const std::optional<float> v = ParseLimitedSingle(text, limit, &error);
        QCOMPARE(v.has_value(), refusal.isEmpty());
        QCOMPARE(error, refusal);
        QCOMPARE(ParseLimitedSingle(text, limit).has_value(), v.has_value());
        if (v) {
            QCOMPARE(*v, value);
            QCOMPARE(LimitedSingle(text, limit), value);
        }
        QCOMPARE(thrownBy([&] { LimitedSingle(text, limit); }), refusal);
    }

    // SetpointNumber is the strictest parser: it uses only the default locale's mark and refuses
    // inf, nan, overflow, a lone sign and any group separator.
    void setpointNumbers_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("number");
        QTest::addColumn<double>("value");
        auto row = [](const char *tag, const QLocale &locale, const char *text, bool number, double value) {
            QTest::newRow(tag) << locale << QString::fromUtf8(text) << number << value;
        };
        row("C whole", kC, "120", true, 120);
        row("C negative", kC, "-120", true, -120);
        row("C blanks", kC, " 12 ", true, 12);
        row("C point", kC, "12.5", true, 12.5);
        row("C comma", kC, "12,5", false, 0);
        row("C empty", kC, "", false, 0);
        row("C lone minus", kC, "-", false, 0);
        row("C lone plus", kC, "+", false, 0);
        row("C letter", kC, "12a", false, 0);
        row("C group separator", kC, "1,000", false, 0);
        row("C infinity", kC, "inf", false, 0);
        row("C not a number", kC, "nan", false, 0);
        row("C overflow", kC, "1e999", false, 0);
        row("ru comma", kRu, "12,5", true, 12.5);
        row("ru point", kRu, "12.5", false, 0);
        row("ru group separator", kRu, "1\u00A0000", false, 0);
        row("de comma", kDe, "-12,5", true, -12.5);
        // Unlike ParseFloat, no second reading in the C form.
        row("de point", kDe, "12.5", false, 0);
        row("de group separator", kDe, "1.000", false, 0);
    }
    void setpointNumbers()
    {
        QFETCH(QLocale, locale);
        QFETCH(QString, text);
        QFETCH(bool, number);
        QFETCH(double, value);
        const ScopedLocale scoped(locale);

        const std::optional<double> v = SetpointNumber(text);
        QCOMPARE(v.has_value(), number);
        // IsSetpointNumber must say yes exactly when SetpointNumber returns a value, so callers
        // may use either one.
        QCOMPARE(IsSetpointNumber(text), number);
        if (number)
            QCOMPARE(*v, value);
    }

    // ---- formatters -----------------------------------------------------------------------------

    void noInfoText() { QCOMPARE(NoInfoText(), kNoInfo); }

    void valueTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<ValueStyle>("style");
        QTest::addColumn<float>("value");
        QTest::addColumn<bool>("noData");
        QTest::addColumn<QString>("expected");

        constexpr auto V3 = ValueStyle::ThreeDecimals;
        constexpr auto V4 = ValueStyle::FourDecimals;
        struct Row {
            const char *tag;
            ValueStyle style;
            float value;
            bool noData;
            const char *english; // or the exact text when it has no separators to translate
        };
        // Values are rounded half away from zero, so 0.0625 gives 0.063 and -0.0625 gives -0.063,
        // while zero, negative zero and -0.0001 lose the minus and print as 0.000. Rounding can
        // carry: 999.9996 prints as 1,000.000.
        const Row rows[] = {
            {"phase voltage", V3, 230.0f, false, "230.000"},
            {"small current", V4, 0.00123f, false, "0.0012"},
            {"grouped thousands", V3, 12345.678f, false, "12,345.678"},
            {"negative", V3, -150.25f, false, "-150.250"},
            {"negative grouped", V4, -98765.4321f, false, "-98,765.4297"}, // nearest single is ...429688
            {"zero", V3, 0.0f, false, "0.000"},
            {"negative zero", V3, -0.0f, false, "0.000"},
            {"rounds to zero from below", V3, -0.0001f, false, "0.000"},
            {"half rounds up", V3, 0.0625f, false, "0.063"},
            {"negative half rounds away", V3, -0.0625f, false, "-0.063"},
            {"four decimal half", V4, 0.03125f, false, "0.0313"},
            {"below half", V3, 230.0004f, false, "230.000"},
            {"above half", V3, 230.0006f, false, "230.001"},
            {"carry into thousands", V3, 999.9996f, false, "1,000.000"},
            {"under one", V4, 0.5f, false, "0.5000"},
            {"millions", V3, 1234567.0f, false, "1,234,567.000"},
            {"billions", V3, 1e9f, false, "1,000,000,000.000"},
            // Every finite value in full, as the pattern writes it: never an exponent.
            {"1e18 as a single", V3, 1e18f, false, "999,999,984,306,749,440.000"},
            {"largest single", V3, kFloatMax, false, "340,282,346,638,528,859,811,704,183,484,516,925,440.000"},
            {"lowest single", V3, std::numeric_limits<float>::lowest(), false,
             "-340,282,346,638,528,859,811,704,183,484,516,925,440.000"},
            {"no data", V3, 0.0f, true, "нет информ."},
            {"no data wins over a value", V4, 123.0f, true, "нет информ."},
            {"NaN", V3, kNaN, false, "нет информ."},
            {"infinity", V3, kInf, false, "нет информ."},
            {"minus infinity", V4, -kInf, false, "нет информ."},
        };
        // The C locale omits group separators unless told otherwise: the value texts group anyway.
        const QLocale locales[] = {QLocale::c(), QLocale(QLocale::English), QLocale(QLocale::Russian),
                                   QLocale(QLocale::German)};
        // Every row runs in every locale, so each expected text is the English layout with that
        // locale's separators and minus, except for the kNoInfo rows, which stay as they are.
        for (const QLocale &locale : locales) {
            for (const Row &r : rows) {
                const QString english = QString::fromUtf8(r.english);
                const QString expected = english == kNoInfo ? english : inLocale(english, locale);
                // Tags join the locale name and the row tag, keeping the tags distinct across
                // locales.
                QTest::addRow("%s %s", qPrintable(locale.name()), r.tag)
                    << locale << r.style << r.value << r.noData << expected;
            }
        }
        // The same numbers spelled out, so the translation above is not the only witness.
        QTest::addRow("ru literal") << QLocale(QLocale::Russian) << V3 << 12345.678f << false
                                    << QStringLiteral("12\u00A0345,678");
        // German writes its groups with a point and its decimals with a comma, exactly the reverse
        // of English, so a swapped mapping in inLocale would fail here.
        QTest::addRow("de literal") << QLocale(QLocale::German) << V3 << 12345.678f << false
                                    << QStringLiteral("12.345,678");
        // A negative English value with four decimals: the minus comes before the first group,
        // giving -1,234.5000.
        QTest::addRow("en literal") << QLocale(QLocale::English) << V4 << -1234.5f << false
                                    << QStringLiteral("-1,234.5000");
    }
    // ValueToText takes the locale as an argument, so this slot sets no ScopedLocale; noData or a
    // non-finite value gives kNoInfo whatever the locale.
    void valueTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(ValueStyle, style);
        QFETCH(float, value);
        QFETCH(bool, noData);
        QFETCH(QString, expected);
        QCOMPARE(ValueToText(style, value, noData, locale), expected);
    }

    void valueTextsGroupEvenWhenTheLocaleOmitsGroups()
    {
        QLocale locale(QLocale::English);
        // With group separators turned off on the locale, the expected text still has the comma,
        // so ValueToText groups on its own.
        locale.setNumberOptions(QLocale::OmitGroupSeparator);
        QCOMPARE(ValueToText(ValueStyle::ThreeDecimals, 12345.678f, false, locale), QStringLiteral("12,345.678"));

        // The default locale is used when none is given.
        const ScopedLocale scoped(locale);
        // The overload without a locale uses the default set just above. 5432.1f is stored as
        // 5432.10009765625, so four decimals show 5,432.1001.
        QCOMPARE(ValueToText(ValueStyle::FourDecimals, 5432.1f, false), QStringLiteral("5,432.1001"));
    }

    // GeneralText writes at most 15 significant digits with the default decimal mark and no
    // groups. For example, 0.1f as a single is 0.100000001490116..., and 1e-6f switches to an
    // exponent written with E, while 0.0001f is still written out in full.
    void generalTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<float>("v");
        QTest::addColumn<QString>("text");
        QTest::newRow("integer") << kRu << 750000.0f << "750000";
        QTest::newRow("zero") << kRu << 0.0f << "0";
        QTest::newRow("negative zero") << kRu << -0.0f << "0";
        QTest::newRow("exact fraction") << kRu << 100.5f << "100,5";
        QTest::newRow("exact fraction, dot locale") << kC << 100.5f << "100.5";
        QTest::newRow("exact fraction, German") << kDe << 100.5f << "100,5";
        QTest::newRow("negative fraction") << kRu << -0.5f << "-0,5";
        QTest::newRow("0.1 as a single") << kRu << 0.1f << "0,100000001490116";
        QTest::newRow("single digits of 57.7") << kRu << 57.7f << "57,7000007629395";
        QTest::newRow("small, exponent") << kRu << 1e-6f << "9,99999997475243E-7";
        QTest::newRow("0.0001 still plain") << kC << 0.0001f << "0.0000999999974737875";
        QTest::newRow("no group separator") << kDe << 1234567.0f << "1234567";
        QTest::newRow("largest single") << kRu << kFloatMax << "3,40282346638529E38";
        // Non-finite values are written in capitals (NAN, INF, -INF) and are not replaced with the
        // no-information text.
        QTest::newRow("not a number") << kRu << kNaN << "NAN";
        QTest::newRow("infinity") << kRu << kInf << "INF";
        QTest::newRow("negative infinity") << kRu << -kInf << "-INF";
    }
    void generalTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(float, v);
        QFETCH(QString, text);
        const ScopedLocale scoped(locale);
        QCOMPARE(GeneralText(v), text);
    }

    // FixedText uses the default decimal mark, no group separators, and rounds half away from
    // zero: 2.5 gives 3, -2.5 gives -3, and 0.25 at one decimal gives 0,3. A result that rounds to
    // zero carries no minus.
    void fixedTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QTest::newRow("130 / 1.3") << kRu << 130.0 * kInverse13 << 0 << "100";
        QTest::newRow("6.5 / 1.3") << kRu << 6.5 * kInverse13 << 1 << "5,0";
        QTest::newRow("6.5 / 1.3, dot locale") << kC << 6.5 * kInverse13 << 1 << "5.0";
        QTest::newRow("6.5 / 1.3, German") << kDe << 6.5 * kInverse13 << 1 << "5,0";
        QTest::newRow("half up") << kRu << 2.5 << 0 << "3";
        QTest::newRow("half away from zero") << kRu << -2.5 << 0 << "-3";
        QTest::newRow("one decimal half") << kRu << 0.25 << 1 << "0,3";
        QTest::newRow("no negative zero") << kRu << -0.04 << 1 << "0,0";
        QTest::newRow("large") << kRu << 123456789012.0 << 0 << "123456789012";
        QTest::newRow("large, no group separator") << kDe << 1234567.25 << 1 << "1234567,3";
        // Past some size the fixed form gives way to the general one, so 1e20 at zero decimals
        // prints as 1E20, while 123456789012 still prints in full.
        QTest::newRow("huge falls back to general") << kRu << 1e20 << 0 << "1E20";
        QTest::newRow("not a number") << kRu << std::nan("") << 1 << "NAN";
    }
    void fixedTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, v);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        const ScopedLocale scoped(locale);
        QCOMPARE(FixedText(v, decimals), text);
    }

    // ScaledValueText divides by 1000 until the value is below 1000, then fills five significant
    // digits: 6000 gives 6.0000, 110000 gives 110.00, 999.5 stays 999.50, and 1000 gives 1.0000.
    // Below one, it prints four decimals, so 0.00004 gives 0.0000.
    void scaledValueTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("text");
        struct Row {
            const char *tag;
            float value;
            const char *text; // with a point where the locale puts its decimal separator
        };
        const Row rows[] = {
            {"phase voltage", 57.735f, "57.735"},
            {"thousands", 6000.0f, "6.0000"},
            {"hundred thousands", 110000.0f, "110.00"},
            {"below one", 0.5f, "0.5000"},
            {"negative", -220000.0f, "-220.00"},
            {"just below 1000", 999.5f, "999.50"},
            {"exactly 1000", 1000.0f, "1.0000"},
            {"giga", 2.0e9f, "2.0000"},
            {"tiny", 0.00004f, "0.0000"},
            {"largest single", kFloatMax, "340.28"},
            {"not a number", kNaN, "NAN"},
            {"infinity", kInf, "INF"},
            {"minus infinity", -kInf, "-INF"},
        };
        // The non-zero rows are written with a point and translated to each locale's decimal mark.
        for (const QLocale &locale : {kC, kRu, kDe}) {
            for (const Row &r : rows) {
                const QString text = QString::fromLatin1(r.text).replace(QLatin1Char('.'), locale.decimalPoint());
                QTest::addRow("%s %s", qPrintable(locale.name()), r.tag) << locale << r.value << text;
            }
            // Zero is a fixed text, the same in every locale.
            QTest::addRow("%s zero", qPrintable(locale.name())) << locale << 0.0f << QStringLiteral("0.0");
            // Negative zero also gives the fixed "0.0", with a point and no minus.
            QTest::addRow("%s negative zero", qPrintable(locale.name())) << locale << -0.0f << QStringLiteral("0.0");
        }
    }
    void scaledValueTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(float, value);
        QFETCH(QString, text);
        const ScopedLocale scoped(locale);
        QCOMPARE(ScaledValueText(value), text);
    }

    // The unit follows the size of the value, ignoring its sign: below 1000 it is " W" with a
    // leading blank, then kW from 1000 and MW from a million; from a billion on, and for infinity
    // or NaN, it is empty. No locale is set, since the unit has no separators.
    void powerUnitTexts_data()
    {
        QTest::addColumn<float>("value");
        QTest::addColumn<QString>("unit");
        QTest::newRow("0") << 0.0f << QStringLiteral(" W");
        QTest::newRow("999") << 999.0f << QStringLiteral(" W");
        QTest::newRow("-999") << -999.0f << QStringLiteral(" W");
        QTest::newRow("1000") << 1000.0f << QStringLiteral("kW");
        QTest::newRow("6000") << 6000.0f << QStringLiteral("kW");
        QTest::newRow("-6000") << -6000.0f << QStringLiteral("kW");
        QTest::newRow("1e6") << 1.0e6f << QStringLiteral("MW");
        QTest::newRow("999e6") << 999.0e6f << QStringLiteral("MW");
        QTest::newRow("1e9") << 1.0e9f << QString();
        QTest::newRow("2e9") << 2.0e9f << QString();
        QTest::newRow("infinity") << kInf << QString();
        QTest::newRow("nan") << kNaN << QString();
    }
    void powerUnitTexts()
    {
        QFETCH(float, value);
        QFETCH(QString, unit);
        QCOMPARE(PowerUnitText(value), unit);
    }

    // WholeNumberText rounds half away from zero, drops a minus from a result that rounds to zero,
    // and writes no group separators in any locale.
    void wholeNumberTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("value");
        QTest::addColumn<QString>("text");
        QTest::newRow("whole") << kC << 130.0 << "130";
        QTest::newRow("negative") << kC << -120.0 << "-120";
        QTest::newRow("rounds half away from zero") << kC << 119.5 << "120";
        QTest::newRow("negative half") << kC << -119.5 << "-120";
        // 1.2f widened to double is slightly above 1.2, so the product is slightly above 120 and
        // must still print as 120.
        QTest::newRow("float noise") << kC << 100.0 * double(1.2f) << "120";
        QTest::newRow("no minus zero") << kC << -0.4 << "0";
        QTest::newRow("no group separator") << kC << 12345.0 << "12345";
        QTest::newRow("ru negative") << kRu << -120.0 << "-120";
        QTest::newRow("ru no group separator") << kRu << 12345.0 << "12345";
        QTest::newRow("de no group separator") << kDe << 12345.0 << "12345";
    }
    void wholeNumberTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, value);
        QFETCH(QString, text);
        const ScopedLocale scoped(locale);
        QCOMPARE(WholeNumberText(value), text);
    }

    // Unlike FixedText, LocaleFixedText uses the default locale's group separators and obeys its
    // OmitGroupSeparator option, as the two English rows show.
    void localeFixedTexts_data()
    {
        QTest::addColumn<QLocale>("locale");
        QTest::addColumn<double>("v");
        QTest::addColumn<int>("decimals");
        QTest::addColumn<QString>("text");
        QLocale ungroupedEn = kEn;
        ungroupedEn.setNumberOptions(QLocale::OmitGroupSeparator);
        QTest::newRow("C, no groups") << kC << 12345.5 << 3 << "12345.500";
        // The sum is computed in doubles and may be a hair away from 1, but at three decimals it
        // must print as 1.000.
        QTest::newRow("C, step carries") << kC << 0.999 + 0.001 << 3 << "1.000";
        QTest::newRow("en, groups") << kEn << 12345.5 << 3 << "12,345.500";
        QTest::newRow("en, groups omitted") << ungroupedEn << 12345.5 << 3 << "12345.500";
        QTest::newRow("ru") << kRu << 12345.5 << 3 << "12\u00A0345,500";
        QTest::newRow("ru, below one") << kRu << 0.25 << 3 << "0,250";
        QTest::newRow("de, negative") << kDe << -1234.5 << 3 << "-1.234,500";
    }
    void localeFixedTexts()
    {
        QFETCH(QLocale, locale);
        QFETCH(double, v);
        QFETCH(int, decimals);
        QFETCH(QString, text);
        const ScopedLocale scoped(locale);
        QCOMPARE(LocaleFixedText(v, decimals), text);
    }

    // ---- the helper the tables rely on ----------------------------------------------------------

    void scopedLocaleGivesTheDefaultBack()
    {
        // Captures whatever default was in place before the slot, so the last check proves that
        // both scopes restored it and not just some fixed locale.
        const QLocale before;
        {
            // The inner scope must restore the outer one's locale and not the original one, so
            // restoring works as a stack.
            const ScopedLocale outer(kDe);
            {
                const ScopedLocale inner(kRu);
                QCOMPARE(QLocale(), kRu);
            }
            QCOMPARE(QLocale(), kDe);
        }
        QCOMPARE(QLocale(), before);
    }
};

// Runs the tests with a core application object only, since nothing here needs a GUI.
QTEST_GUILESS_MAIN(TestNumbers)
#include "tst_numbers.moc"
