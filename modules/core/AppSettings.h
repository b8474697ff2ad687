#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

#include <optional>

namespace tessary {

class Preferences;

enum class ThemeMode { Light, Dark, System };
enum class FileListMode { Grid, List };

// The names stored under "themeMode" and "fileListMode".
QString themeModeName(ThemeMode mode);
QString fileListModeName(FileListMode mode);

// Thrown when a preference flag is read before load() has completed, or when load() runs twice.
class AppSettingsError : public std::logic_error {
public:
    using std::logic_error::logic_error;
};

// The app's settings store: the user's preferences, kept in the platform preferences store. A
// change notifier (changed()) for the screens that show a preference. The profiles of the run are
// the storage module's ProfileSession.
//
// Every setter writes the preference first and changes the field only once the write succeeded,
// so a failing store never leaves the screen showing a value that is not saved.
class AppSettings : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString themeMode READ themeModeText NOTIFY changed)
    Q_PROPERTY(bool gridMode READ isGridMode NOTIFY changed)
    Q_PROPERTY(bool hideFilesStartingWithDot READ hideFilesStartingWithDotOrFalse NOTIFY changed)

public:
    explicit AppSettings(QObject* parent = nullptr);
    ~AppSettings() override;

    // Reads every preference from Preferences::instance(); writes "isFirstRun" = false (and
    // "hideFilesStartingWithDot" when absent); notifies once. Runs once per object: a second call
    // throws AppSettingsError.
    QCoro::Task<> load();
    // Reads "themeMode" into themeMode(); does not notify.
    QCoro::Task<> loadThemeMode();

    // Write, set, notify; complete with the value.
    QCoro::Task<FileListMode> setFileListMode(FileListMode mode);
    QCoro::Task<ThemeMode> setThemeMode(ThemeMode mode);
    QCoro::Task<bool> setHideDotFiles(bool value);
    // Write, set; these switches are not shown by listening screens' content, so they do not notify.
    QCoro::Task<bool> setAnalyticsEnabled(bool value);
    QCoro::Task<bool> setErrorReportingEnabled(bool value);
    QCoro::Task<bool> setVersionCheckEnabled(bool value);

    ThemeMode themeMode() const { return themeMode_; }
    FileListMode fileListMode() const { return fileListMode_; }
    // The flags below throw AppSettingsError until load() has completed.
    bool versionCheckEnabled() const;
    bool errorReportingEnabled() const;
    bool analyticsEnabled() const;
    bool isFirstRun() const;
    bool hideFilesStartingWithDot() const;
    bool isLoaded() const { return loaded_; }

    // Memory only: set by the release check once the release service answered; false at every start.
    bool releaseCheckDone = false;

    void notifyListeners() { Q_EMIT changed(); }

Q_SIGNALS:
    void changed();

private:
    Preferences& preferences() const;
    bool flag(const std::optional<bool>& value) const;
    QString themeModeText() const { return themeModeName(themeMode_); }
    bool isGridMode() const { return fileListMode_ == FileListMode::Grid; }
    bool hideFilesStartingWithDotOrFalse() const { return hideFilesStartingWithDot_.value_or(false); }

    Preferences* preferences_ = nullptr;
    ThemeMode themeMode_ = ThemeMode::System;
    FileListMode fileListMode_ = FileListMode::Grid;
    std::optional<bool> versionCheckEnabled_;
    std::optional<bool> errorReportingEnabled_;
    std::optional<bool> analyticsEnabled_;
    std::optional<bool> isFirstRun_;
    std::optional<bool> hideFilesStartingWithDot_;
    bool loaded_ = false;
};

} // namespace tessary
