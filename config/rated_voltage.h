#pragma once
// The rated primary voltages of the transformer ratios and the snapping of a read primary
// voltage to its rated value. The number formats the ratio fields use are in numbers.h.
#include <QString>
#include <QStringList>

namespace tavro {

// The primary voltages the voltage-ratio list offers once the instrument has been read.
const QStringList &RatedVoltages();

// What a voltage field shows while nothing is known of the instrument: "100".
QString DefaultRatedVoltage();

// The rated value v is a near miss of ("10500" for 10490); any other v rounded to an integer.
// An empty primary-voltage text means nothing is known yet, and gives "100" whatever v is.
QString SnapRatedVoltage(double v, const QString &primaryText);

} // namespace tavro
