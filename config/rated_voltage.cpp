/*
 * Maps a primary voltage to the rated value it nearly equals, and supplies the rated-voltage list
 * and the default text. SnapRatedVoltage checks the primary text first, then scans kRatedBands in
 * order, falling back to the plain rounded value.
 */
#include "rated_voltage.h"

#include "numbers.h"

namespace tavro {
namespace {

// A band's bounds are exclusive: 10490 lies in (10479, 10521) and gives "10500", while exactly
// 10479 misses it.
struct RatedBand {
    double low; // open interval
    double high;
    const char *text;
};

// Searched in this order; the first band that holds the value wins. 400 V has no band.
constexpr RatedBand kRatedBands[] = {
    {99.8, 100.2, "100"},       {5988, 6012, "6000"},        {9980, 10020, "10000"},
    {10479, 10521, "10500"},    {15718.6, 15781.4, "15750"}, {34930, 35070, "35000"},
    {109780, 110220, "110000"}, {219560, 220440, "220000"},  {499000, 501000, "500000"},
};

} // namespace

const QStringList &RatedVoltages()
{
    // Built once, on the first call; callers share this one list by reference.
    static const QStringList list{
        QStringLiteral("100"),    QStringLiteral("400"),    QStringLiteral("6000"),  QStringLiteral("10000"),
        QStringLiteral("10500"),  QStringLiteral("15750"),  QStringLiteral("35000"), QStringLiteral("110000"),
        QStringLiteral("220000"), QStringLiteral("500000"),
    };
    return list;
}

QString DefaultRatedVoltage()
{
    return QStringLiteral("100");
}

QString SnapRatedVoltage(double v, const QString &primaryText)
{
    if (primaryText.trimmed().isEmpty())
        return DefaultRatedVoltage();
    for (const RatedBand &band : kRatedBands)
        if (v > band.low && v < band.high)
            return QString::fromLatin1(band.text);
    // Outside every band, for example 400 or 12000, the value itself is shown with no decimals.
    return FixedText(v, 0);
}

} // namespace tavro
