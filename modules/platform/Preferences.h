#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

class QSettings;

namespace tessary {

// The preferences store could not be written (read-only or full disk, broken file).
class PreferencesError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Plain, non-secret settings of the app (flags, locale, timestamps). Values are stored as given;
// the typed helpers also accept the text forms an INI file gives back ("true", "42").
class Preferences {
public:
    virtual ~Preferences();

    virtual std::optional<QVariant> value(const QString& key) const = 0;
    // Throws PreferencesError when the store cannot be written.
    virtual void setValue(const QString& key, const QVariant& value) = 0;
    virtual void remove(const QString& key) = 0;
    virtual QStringList keys() const = 0;

    // std::nullopt when the key is absent or its value is not of that type.
    std::optional<bool> boolValue(const QString& key) const;
    std::optional<QString> stringValue(const QString& key) const;
    std::optional<qint64> intValue(const QString& key) const;

    // The INI store in the app config folder unless a test installed another one.
    static Preferences& instance();
    // nullptr restores the default store. The caller keeps ownership.
    static void setInstanceForTesting(Preferences* preferences);
};

// QSettings in INI format. The default file is "<app config folder>/preferences.ini"
// (QStandardPaths::AppConfigLocation). The file is only its owner's (0600), like every file of
// the app's data: written so, and narrowed when an existing one is wider.
class SettingsPreferences : public Preferences {
public:
    SettingsPreferences();
    explicit SettingsPreferences(const QString& filePath);
    ~SettingsPreferences() override;

    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

    QString filePath() const;

private:
    // Throws PreferencesError when the file cannot be made or kept private (0600).
    void makeFilePrivate() const;
    void change(const QString& key, const std::function<void(QSettings&)>& apply);

    std::unique_ptr<QSettings> settings_;
};

// In-memory preferences for tests, with a switch that makes every write fail.
class MemoryPreferences : public Preferences {
public:
    std::optional<QVariant> value(const QString& key) const override;
    void setValue(const QString& key, const QVariant& value) override;
    void remove(const QString& key) override;
    QStringList keys() const override;

    void setFailWrites(bool fail) { failWrites_ = fail; }

private:
    void throwIfFailing() const;

    QHash<QString, QVariant> values_;
    bool failWrites_ = false;
};

} // namespace tessary
