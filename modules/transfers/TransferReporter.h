#pragma once

#include "storage/TransferEvents.h"
#include "transfers/TransferMap.h"
#include "transfers/TransferProgressThrottle.h"

#include <QString>
#include <functional>
#include <optional>

namespace tessary {

// Where a finished upload went: its entry is published under this object key, and it may belong
// to a synced folder pair unless it is folder sync's own upload.
struct UploadedObject {
    QString objectKey;
    bool syncAffected = true;
};

// What one report changed in the map, for the manager to announce: every change notifies its
// listeners; the rest says what else follows.
struct TransferChange {
    FileTransferType type = FileTransferType::download;
    // The transfer's notification is refreshed.
    bool notification = true;
    // The map is saved (a progress report is never saved by itself).
    bool save = false;
    // A download the server refused with 403.
    bool forbidden = false;
    // The transfer as it completed, and where an upload went.
    std::optional<AnyTransfer> completed;
    UploadedObject uploaded;

    // A transfer registered: saved, its notification left as it was.
    static TransferChange added(FileTransferType type);
    // A progress shown: never saved.
    static TransferChange progressed(FileTransferType type);
    // A transfer completed: saved, and an upload's entry published.
    static TransferChange finished(const AnyTransfer& transfer, const UploadedObject& uploaded);
    // A transfer ended in error: saved.
    static TransferChange failed(FileTransferType type, bool forbidden);
};

// Applies the reports of every transfer path (downloads, ZIP members, direct, streamed and worker
// uploads) to the manager's map, and hands each change to the manager to announce. A report for a
// key that is not in the map is ignored.
class TransferReporter {
public:
    using Announce = std::function<void(const TransferChange& change)>;

    TransferReporter(TransferMap& map, ProgressThrottle& throttle, Announce announce);

    // Registers a transfer under key, replacing one of the same key.
    void add(const QString& key, AnyTransfer transfer);

    // One event of the transfer's request:
    // - progress: shown (stored, announced) only when the shared throttle admits it; one without a
    //   percentage, or of a transfer of unknown size, says nothing.
    // - done: completes the transfer once; an upload is announced with where it went.
    // - failed: ends it in error. A download's failure without an error says nothing: the reason
    //   follows with the failure of its request.
    void report(const QString& key, const TransferEvent& event, const UploadedObject& uploaded = {});
    // The events of one transfer, as a request reports them.
    TransferEventCallback eventsOf(const QString& key, const UploadedObject& uploaded = {});

    // Shows the progress when the shared throttle admits it; never saved.
    void showProgress(const QString& key, const TransferProgress& progress);
    // A worker upload's progress, measured on its own copy of the file: stored every time, shown
    // only when the shared throttle admits it; never saved.
    void keepWorkerProgress(const QString& key, int percentage, qint64 bytesLeft);

private:
    void complete(const QString& key, const UploadedObject& uploaded);
    void fail(const QString& key, const std::optional<AppError>& error);

    TransferMap& map_;
    ProgressThrottle& throttle_;
    Announce announce_;
};

} // namespace tessary
