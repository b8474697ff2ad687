#pragma once

#include "backup/AvailableAlbum.h"

#include <QObject>
#include <QString>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tessary {

class BackupItemSetNotifier;
class BackupService;
class FeatureUsageReporter;
struct StorageProfile;

// The state behind the backup screens (QML "BackupScreenState" of "Tessary.Backup"): the
// BackupService's state as the screens show it, and the screens' actions on it. Made by
// BackupScreens over the backup service and the item set (the app-state scope's); the screen
// hands it the lifecycle state.
//
// The album actions keep the guards of the screens: the only selected album is never removed
// (neither by removal nor by exclusion), and the album of all assets is never excluded; each
// refusal is a toast box and changes nothing. A failing action is logged and shown as an error
// toast.
class BackupScreenState : public QObject {
    Q_OBJECT
    // The lifecycle state's name ("resumed", "paused"...): each change to "resumed" refreshes.
    Q_PROPERTY(QString appState READ appState WRITE setAppState NOTIFY appStateChanged)
    // "idle", "inProgress", "inBackground" or "done".
    Q_PROPERTY(QString progress READ progress NOTIFY changed)
    Q_PROPERTY(bool inBackground READ inBackground NOTIFY changed)
    Q_PROPERTY(bool inProgress READ inProgress NOTIFY changed)
    // Whether the page's actions (select, start) may run: not while the background run works.
    Q_PROPERTY(bool actionsEnabled READ actionsEnabled NOTIFY changed)
    Q_PROPERTY(bool autoBackup READ autoBackup NOTIFY changed)
    // The counts are known once the device's albums are (before, the cards read "...").
    Q_PROPERTY(bool albumsLoaded READ albumsLoaded NOTIFY changed)
    Q_PROPERTY(int totalCount READ totalCount NOTIFY changed)
    Q_PROPERTY(int backedUpCount READ backedUpCount NOTIFY changed)
    Q_PROPERTY(int remainderCount READ remainderCount NOTIFY changed)
    Q_PROPERTY(bool canStart READ canStart NOTIFY changed)
    // The albums card's lines: the selected albums (the none-selected text without one), and the
    // excluded ones ("" without one).
    Q_PROPERTY(QString selectedLine READ selectedLine NOTIFY changed)
    Q_PROPERTY(QString excludedLine READ excludedLine NOTIFY changed)
    // One map per album: id, name, isAll (the gallery's album of all assets), selected, excluded.
    Q_PROPERTY(QVariantList availableAlbums READ availableAlbums NOTIFY changed)
    // One map per album: id, name.
    Q_PROPERTY(QVariantList selectedAlbums READ selectedAlbums NOTIFY changed)
    Q_PROPERTY(QVariantList excludedAlbums READ excludedAlbums NOTIFY changed)

public:
    static inline const QString warningKey = QStringLiteral("media-backup-warning-dialog");
    static QString warningMessage();

    BackupScreenState(BackupService& service, BackupItemSetNotifier& items,
                      std::function<FeatureUsageReporter&()> reporter, QObject* parent = nullptr);

    QString appState() const { return appState_; }
    void setAppState(const QString& state);

    QString progress() const;
    bool inBackground() const;
    bool inProgress() const;
    bool actionsEnabled() const { return !inBackground(); }
    bool autoBackup() const;
    bool albumsLoaded() const;
    int totalCount() const;
    int backedUpCount() const;
    int remainderCount() const { return totalCount() - backedUpCount(); }
    bool canStart() const { return actionsEnabled() && remainderCount() > 0; }
    QString selectedLine() const;
    QString excludedLine() const;
    QVariantList availableAlbums() const;
    QVariantList selectedAlbums() const;
    QVariantList excludedAlbums() const;

    // The catalogue's text of the key, with "{}" replaced by the argument when one is given.
    Q_INVOKABLE QString text(const QString& key, const QVariant& argument = QVariant()) const;

    // The backup page's first show (after its first frame): the warning once, the print, and a
    // refresh unless a pass runs.
    Q_INVOKABLE void openControllerPage();
    // The service's refresh (albums, background state, candidates), started without waiting.
    Q_INVOKABLE void refresh();
    Q_INVOKABLE void setAutoBackup(bool enabled);
    // The start button: the usage report, the item set emptied and, unless the background run
    // holds the backup, a pass.
    Q_INVOKABLE void startBackup();
    Q_INVOKABLE void cancel();

    Q_INVOKABLE void addSelectedAlbum(const QString& id, bool onlyNew);
    // Refused (toast box) when it is the only selected album.
    Q_INVOKABLE void removeSelectedAlbum(const QString& id);
    // Refused when it is the only selected album or the album of all assets.
    Q_INVOKABLE void excludeAlbum(const QString& id);
    Q_INVOKABLE void removeExcludedAlbum(const QString& id);
    // The card's second gesture: an excluded album is taken off the exclusions, another excluded.
    Q_INVOKABLE void toggleExclusion(const QString& id);
    // Replaces the available albums with those whose name holds the text, ignoring case.
    Q_INVOKABLE void search(const QString& text);

Q_SIGNALS:
    void appStateChanged();
    void changed();

private:
    std::optional<AvailableAlbum> availableAlbum(const QString& id) const;
    // Backup needs one selected album: removing or excluding the last one is refused with a toast.
    bool refusedAsOnlySelected(const QString& id) const;
    // Runs an action on the active profile; a failure is logged and shown as an error toast.
    void startAction(const QString& what, std::function<QCoro::Task<>(StorageProfile)> action);
    // Runs a refresh unless a pass runs (the page's first show, a return to the foreground).
    void refreshWhenIdle();

    BackupService& service_;
    BackupItemSetNotifier& items_;
    std::function<FeatureUsageReporter&()> reporter_;
    QString appState_;
};

} // namespace tessary
