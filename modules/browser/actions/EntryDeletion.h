#pragma once

#include "browser/listing/EntryVersion.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>

namespace tessary {

class DriveService;
class DriveState;

// The deleting and restoring runs of the entry actions: each asks what it must, shows its
// progress dialog and, on success and on failure alike, hides it and notifies the state's
// listeners. The listing is changed in place (removeEntriesFromListing), never reloaded.

// Whether a delete also removes the versions that were current: "Hard delete" on a profile with
// versioning (absent counts as versioned). Without versioning there is nothing beside the object.
bool deletesLatestVersions(const StorageProfile& profile, bool hardDelete);
// The confirmation's text: a managed profile's objects are versioned by its account's settings.
QString deleteConfirmationMessage(const StorageProfile& profile);

// Asks "Confirm deletion" and deletes the entries as chosen ("Delete" or "Hard delete"). A
// storage failure of a hard delete is shown as an error toast and ends it; every other failure
// propagates.
QCoro::Task<> deleteWithConfirmation(DriveState& state, QList<RemoteEntry> entries);

// Restores trash entries (profiles without versioning) under "Restoring...", first asking
// "Replace existing files?" when restored files would overwrite existing ones. False when the
// user declined: nothing was copied or deleted.
QCoro::Task<bool> restoreTrashEntries(DriveState& state, QList<RemoteEntry> entries);

// Restores the last version of each deleted entry of the versioned trash under "Restoring...".
QCoro::Task<> restoreLastVersionsOfSelection(DriveState& state, QList<RemoteEntry> entries);

// Lists the stored versions of each deleted entry ("Preparing i of n..."), each version once, and
// deletes them ("Batch delete..."); the keys keep their delete markers. Completes with them.
QCoro::Task<QList<EntryVersion>> collectAndDeleteVersions(const DriveService& drive, QList<RemoteEntry> entries);
// collectAndDeleteVersions under "Deleting...": true and "Removed all versions" when every
// entry had versions deleted; else false, "Not all versions were deleted. Check logs for more
// details." and the omitted ids logged.
QCoro::Task<bool> deleteAllVersionsOfSelection(DriveState& state, QList<RemoteEntry> entries);

// The error toast's text for a failure of a permanent delete, or none when the failure is to
// propagate.
using PermanentDeleteFailure = std::function<std::optional<QString>(const std::exception&)>;
// "Are you sure?" with "Delete permanently" and "Cancel" (and the message when not empty). The
// work runs while the dialog stays open; the dialog closes when it succeeds. A failure the
// handler names is shown as an error toast and the dialog stays for another try or "Cancel".
QCoro::Task<> confirmPermanentDelete(QString message, std::function<QCoro::Task<>()> work,
                                     PermanentDeleteFailure failureText);

} // namespace tessary
