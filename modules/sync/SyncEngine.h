#pragma once

#include "sync/SyncFolder.h"
#include "sync/SyncStateRecorder.h"
#include "sync/SyncTransfers.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>
#include <functional>
#include <stdexcept>

namespace tessary {

class ProfileSession;
class SyncSettingsRepository;
class SyncStateRepository;
class TransferManager;

// A run that could not finish: "Unknown state: " + rel, a local folder found empty while the
// pair has rows, or deletions the guard held back. SyncRunner records it as the pair's error.
class SyncError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Deletions a run held back: more than half of the files one side holds in the pair's rows, and
// more than five.
struct MassDeletion {
    int count;
    int total;
    QString side; // "remote folder" or "local folder"
};
// Asked once by a run the user started when it holds deletions back: true lets them go ahead.
using DeletionApproval = std::function<QCoro::Task<bool>(MassDeletion deletion)>;

// Compares a folder pair's two sides with what the last sync saw (SyncRun) and moves what changed
// through the transfer manager, one entry at a time. Created once at start-up.
class SyncEngine : public QObject {
    Q_OBJECT
public:
    // Drops remotely deleted objects (their stored keys) from the browser's open listing.
    using RemovedEntriesHandler = std::function<void(const QStringList& objectKeys)>;

    SyncEngine(SyncStateRepository& stateRepository, SyncSettingsRepository& settingsRepository,
               TransferManager& transferManager, ProfileSession& session)
        : stateRepository_(stateRepository), settingsRepository_(settingsRepository), transfers_(transferManager),
          recorder_(stateRepository, settingsRepository), session_(session)
    {
    }

    // The browser state's removeEntriesFromListing, set by the start-up wiring once the browser
    // has one; unset, remote deletions leave the listing to its next load.
    void setRemovedEntriesHandler(RemovedEntriesHandler handler) { removedEntries_ = std::move(handler); }

    // Keys (syncPairKey) of pairs to stop: a run of such a pair ends at its next entry and takes
    // one occurrence out; a key added while no run is active stops the pair's next run.
    QStringList& cancelledPairKeys() { return cancelledPairKeys_; }

    // Brings the pair, or only subPath inside it (a relative path), into step with the profile
    // active now; the run stays with that profile and stops once another one becomes active.
    // Logs on the pair's logger (syncLoggerName). Completes with true when the run stopped (a
    // cancelled key, a profile switch) and false when it ran to its end or found its local folder
    // missing (the pair's error is then "Missing local folder"). Throws SyncError, S3 and local
    // file and database errors, and NoActiveProfileError.
    //
    // Deletions that would take most of one side (MassDeletion) are made only when `approval`
    // lets them; otherwise that side keeps its files and rows, and the run fails with
    // "Sync [folder] would delete N of M files in the [side]; nothing was deleted" (also stored
    // as the pair's error). A path run counts what the whole pair would delete on that side.
    QCoro::Task<bool> syncFolder(SyncFolder folder, QString subPath = {}, DeletionApproval approval = {});

Q_SIGNALS:
    // A download or deletion is about to write or remove this local path (the watchers ignore
    // the events it causes)...
    void localPathChanging(const QString& localPath);
    // ...and is over: the file is in place, or gone, and its row written.
    void localPathSettled(const QString& localPath);

private:
    friend class SyncRun;

    SyncStateRepository& stateRepository_;
    SyncSettingsRepository& settingsRepository_;
    SyncTransfers transfers_;
    SyncStateRecorder recorder_;
    ProfileSession& session_;
    RemovedEntriesHandler removedEntries_;
    QStringList cancelledPairKeys_;
};

} // namespace tessary
