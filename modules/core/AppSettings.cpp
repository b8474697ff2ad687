/*
 * Keeps the user's preferences in memory and in the platform store under the keys below. load must
 * run first: it connects the object to the store and fills the fields, and until then the setters
 * and the flag readers throw. Afterwards a setter writes the store, updates its field and, for
 * what screens display, emits changed().
 */
#include "core/AppSettings.h"

#include "platform/Preferences.h"

namespace tessary {

namespace {

// load and the setters share these keys; renaming one makes the values users have already saved
// unreachable.
const QString fileListModeKey = QStringLiteral("fileListMode");
const QString themeModeKey = QStringLiteral("themeMode");
const QString versionCheckEnabledKey = QStringLiteral("versionCheckEnabled");
const QString errorReportingEnabledKey = QStringLiteral("errorReportingEnabled");
const QString analyticsEnabledKey = QStringLiteral("analyticsEnabled");
const QString isFirstRunKey = QStringLiteral("isFirstRun");
const QString hideDotFilesKey = QStringLiteral("hideFilesStartingWithDot");

} // namespace

QString themeModeName(ThemeMode mode)
{
    switch (mode) {
    case ThemeMode::Light:
        return QStringLiteral("light");
    case ThemeMode::Dark:
        return QStringLiteral("dark");
    case ThemeMode::System:
        return QStringLiteral("system");
    }
    // Reached only by a value outside the enum; "dark" matches what loadThemeMode picks for
    // unknown text.
    return QStringLiteral("dark");
}

QString fileListModeName(FileListMode mode)
{
    return mode == FileListMode::Grid ? QStringLiteral("grid") : QStringLiteral("list");
}

AppSettings::AppSettings(QObject* parent) : QObject(parent) {}

AppSettings::~AppSettings() = default;

// Each setter passes through here before it touches its field, so a call before load fails with
// nothing changed.
Preferences& AppSettings::preferences() const
{
    if (!preferences_)
        throw AppSettingsError("Settings have not been loaded yet");
    return *preferences_;
}

// Tells "not loaded" from a stored false: an empty optional throws, a false is returned.
bool AppSettings::flag(const std::optional<bool>& value) const
{
    if (!value)
        throw AppSettingsError("Settings have not been loaded yet");
    return *value;
}

QCoro::Task<> AppSettings::load()
{
    // The pointer doubles as the mark that load has begun. A second run would read the isFirstRun
    // value of false written by the first and lose the answer for this run.
    if (preferences_)
        throw AppSettingsError("Settings are already loaded; load runs once per settings object");
    // Has to be set before loadThemeMode below, which reaches the store through preferences().
    preferences_ = &Preferences::instance();
    Preferences& store = *preferences_;

    // Only the exact text "grid" selects the grid; anything else, an absent key included, is a list.
    fileListMode_ = store.stringValue(fileListModeKey) == QStringLiteral("grid") ? FileListMode::Grid
                                                                                : FileListMode::List;
    // These three switches count as on until the user has saved a choice.
    versionCheckEnabled_ = store.boolValue(versionCheckEnabledKey).value_or(true);
    errorReportingEnabled_ = store.boolValue(errorReportingEnabledKey).value_or(true);
    analyticsEnabled_ = store.boolValue(analyticsEnabledKey).value_or(true);

    // Read before it is overwritten. On the first start the key is absent, so the field becomes
    // true while false is stored; the next start reads that false.
    isFirstRun_ = store.boolValue(isFirstRunKey).value_or(true);
    store.setValue(isFirstRunKey, false);

    // Installations from before the dot-file switch keep showing dot files; a new one hides them.
    if (const auto hide = store.boolValue(hideDotFilesKey)) {
        hideFilesStartingWithDot_ = *hide;
    } else {
        // Saved at once because isFirstRun is true for one start only: without the stored value, a
        // new installation would hide dot files on its first start and show them from the second.
        store.setValue(hideDotFilesKey, *isFirstRun_);
        hideFilesStartingWithDot_ = *isFirstRun_;
    }

    co_await loadThemeMode();
    // Set and announced last, so listeners that react to changed() find all fields filled.
    loaded_ = true;
    notifyListeners();
}

// Absent or unknown text gives the dark theme, although the field starts as System before loading.
// The comparison is exact, so "Light" with a capital also ends as dark.
QCoro::Task<> AppSettings::loadThemeMode()
{
    const auto text = preferences().stringValue(themeModeKey);
    if (text == QStringLiteral("light"))
        themeMode_ = ThemeMode::Light;
    else if (text == QStringLiteral("system"))
        themeMode_ = ThemeMode::System;
    else
        themeMode_ = ThemeMode::Dark;
    co_return;
}

// As this is a coroutine, an exception from the write is kept in the task and reaches the caller
// when it awaits the result; the field and the listeners are then left alone.
QCoro::Task<FileListMode> AppSettings::setFileListMode(FileListMode mode)
{
    preferences().setValue(fileListModeKey, fileListModeName(mode));
    fileListMode_ = mode;
    notifyListeners();
    co_return mode;
}

QCoro::Task<ThemeMode> AppSettings::setThemeMode(ThemeMode mode)
{
    preferences().setValue(themeModeKey, themeModeName(mode));
    themeMode_ = mode;
    notifyListeners();
    co_return mode;
}

// Stores an explicit choice, which load prefers over the default it derives from the first run.
QCoro::Task<bool> AppSettings::setHideDotFiles(bool value)
{
    preferences().setValue(hideDotFilesKey, value);
    hideFilesStartingWithDot_ = value;
    notifyListeners();
    co_return value;
}

// Emits no signal, as do the two setters below; code that needs the current value has to read it
// again.
QCoro::Task<bool> AppSettings::setAnalyticsEnabled(bool value)
{
    preferences().setValue(analyticsEnabledKey, value);
    analyticsEnabled_ = value;
    co_return value;
}

QCoro::Task<bool> AppSettings::setErrorReportingEnabled(bool value)
{
    preferences().setValue(errorReportingEnabledKey, value);
    errorReportingEnabled_ = value;
    co_return value;
}

QCoro::Task<bool> AppSettings::setVersionCheckEnabled(bool value)
{
    preferences().setValue(versionCheckEnabledKey, value);
    versionCheckEnabled_ = value;
    co_return value;
}

// These readers throw before load. The QML property for dot files uses
// hideFilesStartingWithDotOrFalse instead, so a binding evaluated early gets false.
bool AppSettings::versionCheckEnabled() const { return flag(versionCheckEnabled_); }
bool AppSettings::errorReportingEnabled() const { return flag(errorReportingEnabled_); }
bool AppSettings::analyticsEnabled() const { return flag(analyticsEnabled_); }
bool AppSettings::isFirstRun() const { return flag(isFirstRun_); }
bool AppSettings::hideFilesStartingWithDot() const { return flag(hideFilesStartingWithDot_); }

} // namespace tessary
