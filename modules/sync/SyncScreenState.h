#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncFolder.h"
#include "sync/SyncPairActions.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <functional>
#include <optional>

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;
class SyncFoldersState;
class SyncRunner;

// The state behind the sync folders screen (QML "SyncScreenState" of "Tessary.Sync"): the pairs
// as their tiles show them, the modes the add-pair dialog offers, and the screen's actions. Made by
// SyncScreens; the screen calls open() once when it is first built.
//
// The screen opens without a profile too; its actions then fail with a toast, and a reload that
// fails leaves the list empty and is logged.
class SyncScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One map per pair: title, parts (the subtitle's pieces: {text, tone} with tone "", "error" or
    // "stopped"), pairKey, conflict, enabled, loggerName.
    Q_PROPERTY(QVariantList folders READ folders NOTIFY changed)
    // The runner's running keys apart from the pairs, so a run starting or ending leaves the list
    // (and where it is scrolled to) alone: a tile's ring follows its pairKey in here.
    Q_PROPERTY(QStringList runningKeys READ runningKeys NOTIFY runningChanged)
    Q_PROPERTY(QStringList modeLabels READ modeLabels NOTIFY changed)
    Q_PROPERTY(int selectedModeIndex READ selectedModeIndex NOTIFY changed)

public:
    static inline const QString warningKey = QStringLiteral("sync-settings-warning-dialog");
    static QString warningMessage();

    SyncScreenState(ProfileSession& session, SyncFoldersState& folders, SyncRunner& runner, SyncPairActions actions,
                    std::function<FeatureUsageReporter&()> reporter, QObject* parent = nullptr);

    bool loading() const;
    QVariantList folders() const;
    QStringList runningKeys() const;
    QStringList modeLabels() const;
    int selectedModeIndex() const;

    // The first build of the screen: the offered modes, the usage report, the warning after the
    // first frame (the screen calls showWarning then) and the pairs.
    Q_INVOKABLE void open();
    Q_INVOKABLE void showWarning();
    Q_INVOKABLE void selectMode(int index);
    // The validation text of a typed remote location, or "" when it can be used.
    Q_INVOKABLE QString remoteLocationError(const QString& text) const;
    // Adds the pair; `added` follows when it is stored and the list reloaded.
    Q_INVOKABLE void addPair(const QString& localPath, const QString& remoteText);
    Q_INVOKABLE void toggle(int index);
    Q_INVOKABLE void remove(int index);

    // Where the relative "Synced:" times are measured from; tests fix it.
    void setNowForTesting(std::function<QDateTime()> now) { now_ = std::move(now); }

Q_SIGNALS:
    void changed();
    void runningChanged();
    void added();

private:
    std::optional<SyncFolder> folderAt(int index) const;
    // Runs an action of the screen; a failure is logged and shown as an error toast.
    void startAction(const QString& what, std::function<QCoro::Task<>(StorageProfile)> action);
    QCoro::Task<> reload();

    ProfileSession& session_;
    SyncFoldersState& folders_;
    SyncRunner& runner_;
    SyncPairActions actions_;
    std::function<FeatureUsageReporter&()> reporter_;
    std::function<QDateTime()> now_;
    // The last reload failed: the list shows empty rather than loading for ever or the pairs of
    // an earlier load.
    bool reloadFailed_ = false;
};

} // namespace tessary
