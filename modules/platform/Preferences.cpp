#include "platform/Preferences.h"

#include "platform/PrivateFiles.h"

#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QStandardPaths>

namespace tessary {

namespace {

Preferences* testInstance = nullptr;

} // namespace

Preferences::~Preferences() = default;

std::optional<bool> Preferences::boolValue(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    if (stored->typeId() == QMetaType::Bool)
        return stored->toBool();
    // An INI file gives booleans back as text.
    if (stored->typeId() == QMetaType::QString) {
        if (stored->toString() == QLatin1String("true"))
            return true;
        if (stored->toString() == QLatin1String("false"))
            return false;
    }
    return std::nullopt;
}

std::optional<QString> Preferences::stringValue(const QString& key) const
{
    const auto stored = value(key);
    if (!stored || stored->typeId() != QMetaType::QString)
        return std::nullopt;
    return stored->toString();
}

std::optional<qint64> Preferences::intValue(const QString& key) const
{
    const auto stored = value(key);
    if (!stored)
        return std::nullopt;
    switch (stored->typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::Long:
        return stored->toLongLong();
    case QMetaType::QString: {
        // An INI file gives numbers back as text.
        bool ok = false;
        const qint64 number = stored->toString().toLongLong(&ok);
        return ok ? std::optional<qint64>(number) : std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

Preferences& Preferences::instance()
{
    if (testInstance)
        return *testInstance;
    static SettingsPreferences preferences;
    return preferences;
}

void Preferences::setInstanceForTesting(Preferences* preferences)
{
    testInstance = preferences;
}

SettingsPreferences::SettingsPreferences()
    : SettingsPreferences(QDir(QStandardPaths::writableLocation(QStandardPaths::AppConfigLocation))
                              .filePath(QStringLiteral("preferences.ini")))
{
}

SettingsPreferences::SettingsPreferences(const QString& filePath)
    : settings_(std::make_unique<QSettings>(filePath, QSettings::IniFormat))
{
    // A file an earlier version left readable by others is narrowed now, before anything is
    // read or written; should that fail, the next write tries again and reports it.
    try {
        narrowExistingFile(filePath);
    } catch (const AppDirectoryError&) {
    }
}

SettingsPreferences::~SettingsPreferences() = default;

QString SettingsPreferences::filePath() const
{
    return settings_->fileName();
}

std::optional<QVariant> SettingsPreferences::value(const QString& key) const
{
    if (!settings_->contains(key))
        return std::nullopt;
    return settings_->value(key);
}

// QSettings keeps a failed change in memory and reports the failure only through status(), which
// stays set once an error happened. So every change is written at once; when that fails the change
// is undone in memory (the file still holds the old state) and the settings object is replaced,
// so later calls start from a clean status.
// QSettings writes through a save file that keeps the mode of the file it replaces, and makes a
// new one readable by everyone the umask lets read: so the file is made, empty and private, before
// QSettings first writes it.
void SettingsPreferences::makeFilePrivate() const
{
    const QString path = settings_->fileName();
    if (QDir().mkpath(QFileInfo(path).path())) {
        try {
            ensurePrivateFile(path);
            return;
        } catch (const AppDirectoryError&) {
        }
    }
    throw PreferencesError(QStringLiteral("The preferences file %1 cannot be written.").arg(path).toStdString());
}

void SettingsPreferences::change(const QString& key, const std::function<void(QSettings&)>& apply)
{
    makeFilePrivate();
    const std::optional<QVariant> previous = value(key);
    apply(*settings_);
    settings_->sync();
    if (settings_->status() == QSettings::NoError)
        return;
    if (previous)
        settings_->setValue(key, *previous);
    else
        settings_->remove(key);
    const QString path = settings_->fileName();
    settings_ = std::make_unique<QSettings>(path, QSettings::IniFormat);
    throw PreferencesError(QStringLiteral("The preferences file %1 cannot be written.").arg(path).toStdString());
}

void SettingsPreferences::setValue(const QString& key, const QVariant& value)
{
    change(key, [&](QSettings& settings) { settings.setValue(key, value); });
}

void SettingsPreferences::remove(const QString& key)
{
    change(key, [&](QSettings& settings) { settings.remove(key); });
}

QStringList SettingsPreferences::keys() const
{
    return settings_->allKeys();
}

std::optional<QVariant> MemoryPreferences::value(const QString& key) const
{
    const auto found = values_.constFind(key);
    if (found == values_.cend())
        return std::nullopt;
    return *found;
}

void MemoryPreferences::throwIfFailing() const
{
    if (failWrites_)
        throw PreferencesError("The preferences store cannot be written.");
}

void MemoryPreferences::setValue(const QString& key, const QVariant& value)
{
    throwIfFailing();
    values_.insert(key, value);
}

void MemoryPreferences::remove(const QString& key)
{
    throwIfFailing();
    values_.remove(key);
}

QStringList MemoryPreferences::keys() const
{
    return values_.keys();
}

} // namespace tessary
