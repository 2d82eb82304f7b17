/*
 * Turns typed texts into numbers and numbers into display texts. The parsers that return an
 * optional do the work; each throwing form wraps one of them and turns its none into a
 * ConversionError carrying a Russian message. The single-precision parsers share the message
 * builders and refuse() from the anonymous namespace. Among the formatters, FixedText hands
 * non-finite and very large values to generalText, ScaledValueText builds on FixedText, and every
 * locale-dependent result follows the default QLocale at the moment of the call.
 */
#include "numbers.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <limits>

namespace tavro {

ConversionError::ConversionError(const QString &message) : std::runtime_error(message.toStdString()) {}

namespace {

// This is both the count of significant digits kept and the exponent from which generalText
// switches to the E form.
constexpr int kGeneralDigits = 15;
constexpr double kGeneralFormatFrom = 1e15; // where fixed digits stop making sense

QString notANumber(const QString &text)
{
    return QStringLiteral("'%1' — не число").arg(text);
}

QString outOfRange(const QString &text)
{
    return QStringLiteral("'%1' — число вне допустимого диапазона").arg(text);
}

// It returns nullopt_t, so `return refuse(...)` fits any optional return type. With a null error
// the reason is dropped.
std::nullopt_t refuse(QString *error, const QString &reason)
{
    if (error)
        *error = reason;
    return std::nullopt;
}

QString withLocaleSeparator(QString text)
{
    return text.replace(QLatin1Char('.'), QLocale().decimalPoint());
}

QString nonFiniteText(double v)
{
    if (std::isnan(v))
        return QStringLiteral("NAN");
    return v > 0 ? QStringLiteral("INF") : QStringLiteral("-INF");
}

// 1234.5 gives "1.23450000000000e+03", so the exponent is 3 and the digits are "12345" once
// trailing zeros go. Five digits exceed exponent+1, so the last branch writes "1234.5".
QString generalText(double v)
{
    if (!std::isfinite(v))
        return nonFiniteText(v);
    if (v == 0)
        return QStringLiteral("0"); // also for -0
    // 15 significant digits, rounded: "-d.dddddddddddddde-XX".
    const QString e = QString::number(v, 'e', kGeneralDigits - 1);
    const bool negative = e.startsWith(QLatin1Char('-'));
    const qsizetype at = e.indexOf(QLatin1Char('e'));
    const int exponent = e.mid(at + 1).toInt();
    // The sign stays out of digits and is put back at the end, once the layout is done.
    QString digits = e.mid(negative ? 1 : 0, at - (negative ? 1 : 0)).remove(QLatin1Char('.'));
    while (digits.size() > 1 && digits.endsWith(QLatin1Char('0')))
        digits.chop(1);

    const QString point = QLocale().decimalPoint();
    QString text;
    // 1e-6 has the exponent -6, so it comes out as "1E-6". 0.00123 has the exponent -3 and goes to
    // the next branch, which writes "0.00123".
    if (exponent >= kGeneralDigits || exponent < -5) {
        text = digits.left(1);
        if (digits.size() > 1)
            text += point + digits.mid(1);
        text += QLatin1Char('E') + QString::number(exponent);
    } else if (exponent < 0) {
        text = QLatin1Char('0') + point + QString(-exponent - 1, QLatin1Char('0')) + digits;
    } else if (digits.size() <= exponent + 1) {
        text = digits + QString(exponent + 1 - digits.size(), QLatin1Char('0'));
    } else {
        text = digits.left(exponent + 1) + point + digits.mid(exponent + 1);
    }
    return negative ? QLatin1Char('-') + text : text;
}

} // namespace

// ---- parsers ------------------------------------------------------------------------------------

std::optional<qint64> ParseInt64(const QString &text)
{
    bool ok = false;
    // toLongLong fails on group separators, other bases and overflow beyond 64 bits, and each of
    // these gives none.
    const qlonglong v = text.trimmed().toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<int> ParseInt(const QString &text)
{
    const std::optional<qint64> v = ParseInt64(text);
    if (!v || *v < INT_MIN || *v > INT_MAX)
        return std::nullopt;
    return static_cast<int>(*v);
}

std::optional<double> ParseFloat(const QString &text)
{
    QLocale locale;
    locale.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = locale.toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<double> ParseFloatAnyMark(const QString &text)
{
    // In a locale with a decimal comma, "2.5" fails the first parse and the C locale then reads it
    // as 2.5.
    if (const std::optional<double> v = ParseFloat(text))
        return v;
    QLocale c = QLocale::c();
    c.setNumberOptions(QLocale::RejectGroupSeparator);
    bool ok = false;
    const double v = c.toDouble(text.trimmed(), &ok);
    if (!ok)
        return std::nullopt;
    return v;
}

std::optional<float> ParseSingle(const QString &text, QString *error)
{
    const std::optional<double> v = ParseFloat(text);
    // ParseFloat accepts "nan", so it is refused here. Infinity fails the range check that
    // follows.
    if (!v || std::isnan(*v))
        return refuse(error, notANumber(text));
    if (std::fabs(*v) > double(std::numeric_limits<float>::max()))
        return refuse(error, outOfRange(text));
    return float(*v);
}

std::optional<float> ParseLimitedSingle(const QString &text, float limit, QString *error)
{
    const std::optional<double> v = ParseFloat(text);
    if (!v || std::isnan(*v))
        return refuse(error, notANumber(text));
    // Anything above limit, +inf included, is clamped before the range check. Only values below
    // the negative float range, such as -inf, are refused.
    if (*v > double(limit))
        return limit;
    if (*v < -double(std::numeric_limits<float>::max()))
        return refuse(error, outOfRange(text));
    return std::fmin(float(*v), limit);
}

std::optional<double> SetpointNumber(const QString &text)
{
    QLocale locale;
    // Unlike ParseFloat, this keeps the locale's other options and adds the rejection, and
    // isfinite refuses "inf" and "nan".
    locale.setNumberOptions(locale.numberOptions() | QLocale::RejectGroupSeparator);
    bool ok = false;
    const double value = locale.toDouble(text.trimmed(), &ok);
    if (!ok || !std::isfinite(value))
        return std::nullopt;
    return value;
}

// ---- the throwing forms -------------------------------------------------------------------------

int StrToInt(const QString &text)
{
    if (const std::optional<int> v = ParseInt(text))
        return *v;
    throw ConversionError(QStringLiteral("'%1' — не целое число").arg(text));
}

int StrToIntDef(const QString &text, int fallback)
{
    // An int out of range also gives fallback.
    return ParseInt(text).value_or(fallback);
}

double StrToFloat(const QString &text)
{
    if (const std::optional<double> v = ParseFloat(text))
        return *v;
    throw ConversionError(notANumber(text));
}

double StrToFloatAnyMark(const QString &text)
{
    if (const std::optional<double> v = ParseFloatAnyMark(text))
        return *v;
    throw ConversionError(notANumber(text));
}

float TextToSingle(const QString &text)
{
    QString error;
    // ParseSingle fills error whenever it returns none, so the exception always carries a reason.
    if (const std::optional<float> v = ParseSingle(text, &error))
        return *v;
    throw ConversionError(error);
}

float LimitedSingle(const QString &text, float limit)
{
    QString error;
    if (const std::optional<float> v = ParseLimitedSingle(text, limit, &error))
        return *v;
    throw ConversionError(error);
}

// ---- formatters ---------------------------------------------------------------------------------

QString NoInfoText()
{
    return QStringLiteral("нет информ.");
}

QString ValueToText(ValueStyle style, float value, bool noData, const QLocale &locale)
{
    if (noData || !std::isfinite(value))
        return NoInfoText();

    QLocale grouped = locale;
    // Clearing OmitGroupSeparator forces grouping, so in an English locale 1234.5 gives
    // "1,234.500".
    grouped.setNumberOptions(locale.numberOptions() & ~QLocale::OmitGroupSeparator);

    const double v = value;
    const int decimals = style == ValueStyle::FourDecimals ? 4 : 3;
    QString text = grouped.toString(v, 'f', decimals);
    // A small negative value rounds to "-0.000", a sign that tells the reader nothing.
    const QString minus = grouped.negativeSign();
    // No digit above zero means the value rounded to zero, so -0.0004 gives "-0.000" and then
    // "0.000".
    if (text.startsWith(minus) && !std::any_of(text.cbegin(), text.cend(), [](QChar c) { return c.digitValue() > 0; }))
        text.remove(0, minus.size());
    return text;
}

QString GeneralText(float v)
{
    return generalText(double(v));
}

QString FixedText(double v, int decimals)
{
    if (!std::isfinite(v) || std::fabs(v) >= kGeneralFormatFrom)
        return generalText(v);
    // Ties go away from zero, as the digit patterns round; -0.3 shows as "0", not "-0".
    const double scale = std::pow(10.0, decimals);
    // 0.25 with one decimal scales to 2.5, std::round makes it 3, and the result is 0.3.
    double rounded = std::round(v * scale) / scale;
    // round(-0.3) is -0. It compares equal to 0, and assigning a plain 0 keeps QString::number
    // from writing "-0".
    if (rounded == 0)
        rounded = 0;
    // QString::number always writes a point, and withLocaleSeparator swaps it for the locale's
    // separator.
    return withLocaleSeparator(QString::number(rounded, 'f', decimals));
}

QString ScaledValueText(float v)
{
    if (v == 0)
        return QStringLiteral("0.0"); // a fixed text, with its point in every locale
    if (!std::isfinite(v))
        return GeneralText(v);
    QString sign;
    if (v < 0) {
        sign = QStringLiteral("-");
        v = -v;
    }
    // 220000 has n = 5, one pass through the loop gives a divisor of 1000, and FixedText(220,
    // 4).left(6) gives "220.00". A value below 1 has n ≤ 0 and is not scaled.
    int n = int(std::trunc(std::log10(double(v)))); // finite v: between -46 and 39
    double divisor = 1;
    while (n > 2) {
        divisor *= 1000;
        n -= 3;
    }
    const float scaled = v / float(divisor);
    // left(6) cuts the text without rounding again, so "57.7356" becomes "57.735".
    return sign + FixedText(double(scaled), 4).left(6);
}

QString PowerUnitText(float v)
{
    // NaN fails every comparison and, like values from 1e9 on, gets an empty label.
    const float a = std::fabs(v);
    if (a < 1000)
        return QStringLiteral(" W");
    if (a < 1000000)
        return QStringLiteral("kW");
    if (a < 1000000000)
        return QStringLiteral("MW");
    return QString();
}

QString WholeNumberText(double value)
{
    // std::round sends ties away from zero. -0.4 becomes -0, which compares equal to 0.0 and is
    // caught below.
    const double whole = std::round(value);
    if (whole == 0.0)
        return QStringLiteral("0"); // never "-0"
    return QString::number(whole, 'f', 0);
}

QString LocaleFixedText(double v, int decimals)
{
    return QLocale().toString(v, 'f', decimals);
}

} // namespace tavro
