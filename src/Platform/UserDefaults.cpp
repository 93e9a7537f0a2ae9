/*
 * Opens the program's INI settings file after making its folder and file owner-only, and reads
 * typed values from any QSettings, treating a value of another type as absent.
 */
#include "Platform/UserDefaults.h"

#include "Support/PrivateFiles.h"
#include "Support/RegularFile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSettings>
#include <QStandardPaths>

namespace {

Q_LOGGING_CATEGORY(lcDefaults, "jp.sorvel.app.defaults")

} // namespace

namespace UserDefaults {

std::shared_ptr<QSettings> standard()
{
    const QString folder = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
                               .filePath(QStringLiteral("jp.sorvel"));
    const QString path = QDir(folder).filePath(QStringLiteral("app.conf"));
    // A path that exists but cannot be used gets a settings object with no file name instead, so
    // that path is never opened for reading or writing.
    if (QString reason; RegularFile::isPresentButUnreadable(path, &reason)) {
        qCWarning(lcDefaults) << "settings file unusable:" << path << reason;
        return std::make_shared<QSettings>(QString(), QSettings::IniFormat);
    }
    // The settings library would make the folder and the file with the default modes; it keeps
    // the mode of a file it replaces. So both are made private here, before it reads or writes.
    PrivateFiles::ensureFolder(folder);
    if (QFileInfo::exists(path)) {
        PrivateFiles::restrictFile(path);
    } else {
        QFile file(path);
        // NewOnly fails if something appeared at the path since the check, so an existing file is
        // never truncated here; the owner-only mode applies only to a file made by this call.
        file.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFile::ReadOwner | QFile::WriteOwner);
    }
    return std::make_shared<QSettings>(path, QSettings::IniFormat);
}

std::optional<bool> boolean(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    // Bool shows up for a value set through this QSettings in the process; read back from the file
    // it is text, matched exactly, so "True" or "1" reads as none.
    if (value.typeId() == QMetaType::Bool)
        return value.toBool();
    if (value.typeId() == QMetaType::QString) {
        const QString text = value.toString();
        if (text == QLatin1String("true"))
            return true;
        if (text == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> text(const QSettings &defaults, const QString &key)
{
    const QVariant value = defaults.value(key);
    // A value held as another type, such as a number set in this process, reads as none rather
    // than being converted.
    if (value.typeId() == QMetaType::QString)
        return value.toString();
    return std::nullopt;
}

} // namespace UserDefaults
