#pragma once

#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QObject>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>

namespace tessary {

class ProfileSession;
class DriveService;
class FeatureUsageReporter;
class OfflineFilesStore;
struct AppDirectories;

// State of the file previews: the entry being previewed and where its content comes from.
class PreviewState : public QObject {
    Q_OBJECT
public:
    PreviewState(OfflineFilesStore& offlineFilesStore, const AppDirectories& directories,
                 DriveService& driveService, ProfileSession& session,
                 std::function<FeatureUsageReporter&()> reporter)
        : offlineFilesStore_(offlineFilesStore), directories_(directories),
          driveService_(driveService), session_(session), reporter_(std::move(reporter)) {}

    // The entry whose preview is on screen (empty id: none yet). The preview screen writes it as
    // it shows another entry; nobody listens for it, so writing it notifies no one. It is never
    // cleared.
    const RemoteEntry& entry() const { return entry_; }
    void setEntry(RemoteEntry entry) { entry_ = std::move(entry); }

    // The web's document download (it keeps no files): the entry's decrypted bytes in memory, with
    // the progress card in the dismissible progress dialog. None when the download failed (the
    // snackbar "Could not download file, try again") or was cancelled (silently); a programming
    // error propagates.
    QCoro::Task<std::optional<QByteArray>> downloadBytes(RemoteEntry entry, StorageProfile profile);

private:
    OfflineFilesStore& offlineFilesStore_;
    const AppDirectories& directories_;
    DriveService& driveService_;
    ProfileSession& session_;
    std::function<FeatureUsageReporter&()> reporter_;
    RemoteEntry entry_;
};

// The one line a failed preview leaves in the log: "Preview failed. Error: " + text, with the
// secrets and the whole query of every address in it masked.
void logPreviewFailure(const QString& text);

// The failure of a download a preview started (opening a file in its application, loading a
// document): a 403 tells the user so (as every refused download does, by the profile's kind),
// and the failure is logged (logPreviewFailure).
void onPreviewError(const std::exception_ptr& error, const std::optional<StorageProfile>& profile);

} // namespace tessary
