/*
 * Turns a port number into a serial device path. It tries this run's override first, then a path
 * from the settings, then the N-th of the system's serial devices. The system list comes from
 * sysfs and keeps only ttys with a device behind them. That list is ordered by group (ttyUSB, then
 * ttyACM, then the rest), then by name with digit runs compared as numbers. parsePortMapArgs
 * builds the override map from command-line entries.
 */
#include "port_resolver.h"

#include "numbers.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// Orders names with their digit runs compared as numbers: ttyS2 < ttyS10.
bool naturalLess(const QString &a, const QString &b)
{
    qsizetype i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        if (a[i].isDigit() && b[j].isDigit()) {
            qsizetype iEnd = i, jEnd = j;
            while (iEnd < a.size() && a[iEnd].isDigit())
                ++iEnd;
            while (jEnd < b.size() && b[jEnd].isDigit())
                ++jEnd;
            // Compare without leading zeros, by length first, so no run can overflow an integer.
            QStringView x = QStringView(a).sliced(i, iEnd - i), y = QStringView(b).sliced(j, jEnd - j);
            // Leading zeros are dropped but one digit is kept, so "007" becomes "7" and "000"
            // becomes "0".
            while (x.size() > 1 && x.front() == u'0')
                x = x.sliced(1);
            while (y.size() > 1 && y.front() == u'0')
                y = y.sliced(1);
            // A longer run is the larger number: "2" is shorter than "10", so ttyS2 sorts first.
            if (x.size() != y.size())
                return x.size() < y.size();
            // At equal length, digit text compares as the numbers do.
            if (const int c = x.compare(y); c != 0)
                return c < 0;
            i = iEnd;
            j = jEnd;
            continue;
        }
        // Other characters compare by UTF-16 code unit, so case counts.
        if (a[i] != b[j])
            return a[i] < b[j];
        ++i;
        ++j;
    }
    // After the loop one name has run out, and the one with less left sorts first, so ttyS sorts
    // before ttyS0.
    if ((a.size() - i) != (b.size() - j))
        return (a.size() - i) < (b.size() - j);
    return a < b; // equal by value, as ttyS01 and ttyS1: any fixed order
}

int groupOf(const QString &name)
{
    if (name.startsWith(QLatin1String("ttyUSB")))
        return 0;
    if (name.startsWith(QLatin1String("ttyACM")))
        return 1;
    return 2;
}

} // namespace

PortResolver::PortResolver(const AppSettings &settings, SystemPorts systemPorts)
    : settings_(settings), systemPorts_(std::move(systemPorts))
{
}

QStringList PortResolver::systemSerialPorts()
{
    return serialPortsIn(QStringLiteral("/sys/class/tty"), QStringLiteral("/dev"));
}

QStringList PortResolver::serialPortsIn(const QString &ttyClassDir, const QString &devDir)
{
    QStringList locations;
    const QDir ttys(ttyClassDir);
    for (const QString &name : ttys.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::System, QDir::Name)) {
        const QString tty = ttys.filePath(name);
        // Virtual consoles and pseudo-terminals have no device.
        if (!QFileInfo::exists(tty + QStringLiteral("/device")))
            continue;
        QFile type(tty + QStringLiteral("/type"));
        // A tty with no type file, or one that cannot be read, is kept.
        if (type.open(QIODevice::ReadOnly) && type.readAll().trimmed() == "0")
            continue;
        locations.append(devDir + QLatin1Char('/') + name);
    }
    return locations;
}

QStringList PortResolver::orderSystemPorts(const QStringList &locations)
{
    QStringList ordered = locations;
    ordered.removeDuplicates();
    std::sort(ordered.begin(), ordered.end(), [](const QString &a, const QString &b) {
        // Groups and order come from the file name, so directories do not matter; the full path
        // only breaks a tie between equal names.
        const QString nameA = QFileInfo(a).fileName(), nameB = QFileInfo(b).fileName();
        if (groupOf(nameA) != groupOf(nameB))
            return groupOf(nameA) < groupOf(nameB);
        if (nameA != nameB)
            return naturalLess(nameA, nameB);
        return naturalLess(a, b);
    });
    return ordered;
}

QString PortResolver::resolve(int number) const
{
    return resolve(number, nullptr);
}

QString PortResolver::resolve(int number, const QStringList *orderedSystemPorts) const
{
    // Numbers outside 1..16 resolve to nothing before any lookup, overrides included.
    if (number < 1 || number > kPortCount)
        return {};
    if (const auto it = overrides_.constFind(number); it != overrides_.cend())
        return *it;
    if (const QString device = settings_.portDevice(number); !device.isEmpty())
        return device;
    // describeAll passes in its one list, so the system is listed once for all 16 numbers.
    const QStringList system = orderedSystemPorts ? *orderedSystemPorts : currentSystemPorts();
    // With the ordered list ttyUSB0, ttyS0, number 2 gives ttyS0 and number 3 gives an empty
    // string.
    return number <= system.size() ? system[number - 1] : QString();
}

QStringList PortResolver::currentSystemPorts() const
{
    // Without a systemPorts function, only overrides and settings can resolve a number.
    return orderSystemPorts(systemPorts_ ? systemPorts_() : QStringList());
}

QString PortResolver::describe(int number) const
{
    return describe(number, resolve(number));
}

QStringList PortResolver::describeAll() const
{
    const QStringList system = currentSystemPorts();
    QStringList descriptions;
    for (int number = 1; number <= kPortCount; ++number)
        descriptions.append(describe(number, resolve(number, &system)));
    return descriptions;
}

QString PortResolver::describe(int number, const QString &device)
{
    return device.isEmpty() ? QStringLiteral("Нет устройства для Comm%1").arg(number) : device;
}

QMap<int, QString> parsePortMapArgs(const QStringList &entries, QString *error)
{
    QMap<int, QString> ports;
    QStringList problems;
    for (const QString &entry : entries) {
        const qsizetype equals = entry.indexOf(u'=');
        // The text before the first '=' is the number, and the trimmed rest is the path. An entry
        // without '=' or with an empty path is reported and skipped.
        const std::optional<int> number = equals < 0 ? std::nullopt : tavro::ParseInt(entry.left(equals));
        const QString path = equals < 0 ? QString() : entry.mid(equals + 1).trimmed();
        if (!number || *number < 1 || *number > PortResolver::kPortCount || path.isEmpty()) {
            problems.append(
                QStringLiteral("--port-map %1: нужно N=ПУТЬ, N от 1 до %2").arg(entry).arg(PortResolver::kPortCount));
            continue;
        }
        // insert replaces an earlier path for the same number.
        ports.insert(*number, path);
    }
    // With no problems the join is empty, which clears any earlier text in *error.
    if (error)
        *error = problems.join(u'\n');
    return ports;
}
