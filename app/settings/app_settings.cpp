/*
 * Reads each setting from the IniFile on every call, giving a default when the key is missing or
 * does not parse. Each change is written straight to the file. A failed write records its reason
 * in error_, and only the first failure is reported through the writeFailed_ callback.
 */
#include "app_settings.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <algorithm>
#include <utility>

AppSettings::AppSettings() : AppSettings(defaultFilePath()) {}

AppSettings::AppSettings(const QString &filePath) : file_(filePath) {}

QString AppSettings::defaultFilePath()
{
    const QString configHome = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    return configHome + QStringLiteral("/Tavro/") + kFileName;
}

int AppSettings::port() const
{
    return file_.readInt(kConnection, kPort, 1);
}

int AppSettings::speed() const
{
    return file_.readInt(kConnection, kSpeed, 9600);
}

int AppSettings::parity() const
{
    return file_.readInt(kConnection, kParity, 0);
}

int AppSettings::answerTimeMs() const
{
    // Values up to 3000 give 0: 2500 gives 0, 5000 gives 5000, 90000 gives 60000.
    const int ms = file_.readInt(kConnection, kAnswerTime, 0);
    if (ms <= 3000)
        return 0;
    return std::min(ms, 60000);
}

QString AppSettings::skinName() const
{
    return file_.read(kSkins, kSkinName, kDefaultSkin);
}

bool AppSettings::showHidden() const
{
    return file_.readInt(kView, kShowHidden, 0) == 1;
}

QString AppSettings::portDevice(int number) const
{
    return file_.read(kPorts, QStringLiteral("Comm%1").arg(number));
}

bool AppSettings::setPort(int port)
{
    return write(kConnection, kPort, QString::number(port));
}

bool AppSettings::setSpeed(int speed)
{
    return write(kConnection, kSpeed, QString::number(speed));
}

bool AppSettings::setSkinName(const QString &name)
{
    return write(kSkins, kSkinName, name);
}

bool AppSettings::write(const QString &section, const QString &key, const QString &value)
{
    const bool written = writeNow(section, key, value);
    // Once is enough: every later change would fail the same way.
    if (!written && writeFailed_ && !std::exchange(writeFailedTold_, true))
        writeFailed_(error_);
    return written;
}

bool AppSettings::writeNow(const QString &section, const QString &key, const QString &value)
{
    // Cleared so that errorString() is empty after a write that succeeded.
    error_.clear();
    const QString directory = QFileInfo(file_.path()).absolutePath();
    // mkpath also succeeds when the directory already exists.
    if (!QDir().mkpath(directory)) {
        error_ = QStringLiteral("%1: не удалось создать каталог").arg(directory);
        return false;
    }
    if (!file_.write(section, key, value)) {
        error_ = file_.errorString();
        return false;
    }
    return true;
}
