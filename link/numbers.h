#pragma once
// Every number the program reads from a text or writes as one: the parsers of typed texts, the
// error a handler raises when it needs a number and has none, and the number formats of the
// measured values, the calibration panel, the ratio fields and the setpoints.
#include <QLocale>
#include <QString>

#include <optional>
#include <stdexcept>

namespace tavro {

// A typed text that a handler needed as a number and that is not one. Shown to the user with the
// text that did not convert; the handler that raised it is abandoned, the program goes on.
class ConversionError : public std::runtime_error {
public:
    explicit ConversionError(const QString &message);
    QString text() const { return QString::fromUtf8(what()); }
};

// ---- parsers ------------------------------------------------------------------------------------

// A decimal integer with optional sign and surrounding blanks, whatever the locale: no group
// separators, no other base. None otherwise, and for a value beyond 64 bits.
std::optional<qint64> ParseInt64(const QString &text);

// The same, none also for a value beyond an int.
std::optional<int> ParseInt(const QString &text);

// A typed decimal number with surrounding blanks, in the locale's form only: in a German locale
// "1.000" is not a number (rather than one, read in another form). Group separators are refused:
// in an English locale "19,950" must not read as 19950. "inf" and "nan" are numbers here; an
// exponent beyond the range of a double is not.
std::optional<double> ParseFloat(const QString &text);

// ParseFloat, then the C form: for texts the program writes itself with a point (the current
// outputs' limit texts) and that the user may also have typed in the locale's form.
std::optional<double> ParseFloatAnyMark(const QString &text);

// A typed number as a single: none for a text that is not a number, not finite, or beyond the
// range of a single, and the reason in *error when error is given.
std::optional<float> ParseSingle(const QString &text, QString *error = nullptr);

// A typed ratio as the ratio fields keep it: a single, at most limit (anything above, however
// large, becomes limit). None, with the reason in *error, for a text that is not a number or a
// value below the range of a single.
std::optional<float> ParseLimitedSingle(const QString &text, float limit, QString *error = nullptr);

// A setpoint text read as a number: the locale's decimal separator only, no group separators,
// blanks around it allowed. None for an empty text, a lone sign or anything else that is not a
// finite number.
std::optional<double> SetpointNumber(const QString &text);
inline bool IsSetpointNumber(const QString &text)
{
    return SetpointNumber(text).has_value();
}

// ---- the throwing forms, for handlers that a text without a number abandons -------------------

// ParseInt, or ConversionError "'text' — не целое число".
int StrToInt(const QString &text);
// ParseInt, or fallback.
int StrToIntDef(const QString &text, int fallback);
// ParseFloat, or ConversionError "'text' — не число".
double StrToFloat(const QString &text);
// ParseFloatAnyMark, or the same ConversionError.
double StrToFloatAnyMark(const QString &text);
// ParseSingle, or ConversionError with its reason.
float TextToSingle(const QString &text);
// ParseLimitedSingle, or ConversionError with its reason.
float LimitedSingle(const QString &text, float limit);

// ---- formatters ---------------------------------------------------------------------------------

enum class ValueStyle { ThreeDecimals, FourDecimals };

// The text shown for a value the instrument marks as not available.
QString NoInfoText();

// The text of one measured value: "нет информ." when the instrument has no information,
// otherwise "#,##0.000" or "#,##0.0000" with the locale's separators (thousands always grouped,
// rounded half away from zero, no minus sign on a value that rounds to zero).
// NaN and infinities carry no measurement either and also give "нет информ."; every finite
// value is written in full, however large, as the digit pattern does.
QString ValueToText(ValueStyle style, float value, bool noData, const QLocale &locale = QLocale());

// A single in the general number format: up to 15 significant digits of its exact value, no
// trailing zeros, the locale's decimal separator; an exponent only below 1e-5 or from 1e15 on
// ("1E-6"). Not-a-number and the infinities give "NAN", "INF", "-INF".
QString GeneralText(float v);

// v rounded half away from zero to `decimals` places, as the patterns "0" and "0.0" show it,
// with the locale's decimal separator. Values from 1e15 on fall back to the general format.
QString FixedText(double v, int decimals);

// A value in at most six characters after its sign, divided by 1000 as often as needed to keep
// three digits before the point: 57.735 -> "57.735", 6000 -> "6.0000", -220000 -> "-220.00".
// 0 gives "0.0" in every locale; otherwise the locale's decimal separator; not-a-number and the infinities as "NAN",
// "INF".
QString ScaledValueText(float v);

// The unit label of a power shown by ScaledValueText: " W", "kW", "MW", or empty from 1e9 on.
QString PowerUnitText(float v);

// A value as the setpoint rules write it: rounded to a whole number, no separators, a minus for
// negatives.
QString WholeNumberText(double value);

// v with `decimals` places exactly as the locale writes it, group separators included unless
// the locale omits them.
QString LocaleFixedText(double v, int decimals);

} // namespace tavro
