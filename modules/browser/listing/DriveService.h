#pragma once

#include "browser/listing/EntryMoveType.h"
#include "browser/listing/EntryVersion.h"
#include "browser/listing/PageInfo.h"
#include "storage/S3Client.h"
#include "storage/S3XmlModels.h"
#include "transfers/QueryMap.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QList>
#include <QStringList>
#include <QCoro/QCoroAsyncGenerator>
#include <QCoro/QCoroTask>
#include <functional>
#include <stdexcept>
#include <memory>
#include <optional>

namespace tessary {

class S3CancelToken;

// One ListObjectsV2 page of one folder level (delimiter "/").
struct ObjectsPage {
    QList<Object> objects;
    QStringList prefixes; // the common prefixes, each ending with "/"
    std::optional<QString> nextContinuationToken;
    bool truncated = false;
};

// One page of a remote folder listing: folder entries first, then file entries, in the order the
// server listed them. pageInfo holds the continuation token and the has-next flag only.
struct RemotePage {
    PageInfo pageInfo;
    QList<RemoteEntry> data;
};

// The remote drive's operations on the active profile's bucket. Holds no state of its own: every
// operation reads the active profile once, when it starts, and names keys in listings by their
// plain paths (decryptRemotePath), so one code path serves profiles with and without filename
// encryption. S3 errors, invalid names and the cancellation of a cancel token propagate.
class DriveService {
public:
    DriveService() = default;

    // One request, no page size sent. A truncated page that names no next page, or the one just
    // requested, throws S3ListingError naming the bucket and the prefix: asking on would list
    // the first page again.
    QCoro::Task<ObjectsPage> listObjectsPage(S3Client client, QString bucket,
                                             std::shared_ptr<S3CancelToken> cancelToken,
                                             std::optional<QString> continuationToken, QString prefix) const;

    // The page after pageInfo's continuation token of the folder query "folderId" names (the root
    // when absent). The folder's own placeholder object is not listed; with hideDotEntries,
    // entries whose plain path starts with "." are not either (so at the root only, or everything
    // inside a dot folder); with skipTrash, the trash folder ".aatrash/" is not.
    QCoro::Task<RemotePage> listFolderPage(QueryMap query, PageInfo pageInfo,
                                           std::shared_ptr<S3CancelToken> cancelToken, bool hideDotEntries,
                                           bool skipTrash = true) const;

    // The trash of a bucket with versioning: every key under "folderId" whose latest version is
    // a delete marker and that still has a stored version, as the JSON text {"data": [...]} of
    // entry maps in the order the keys were first listed. A file carries its newest remaining
    // version (size, its time as created_at and updated_at, lastVersionId) and the marker's
    // deleteMarkerVersionId; a folder only id, filePath, name and type.
    QCoro::Task<QByteArray> listTrashVersions(QueryMap query) const;

    // The current version of every file under "folderId", newest first, without a length limit.
    // Deleted keys and folder placeholders are not listed.
    QCoro::Task<QList<RemoteEntry>> listRecent(QueryMap query) const;

    // ---- deleting and restoring (DriveServiceDeletion.cpp) ----

    // The keys of the entries: a file's id, every object under a folder's id (its placeholder
    // included) as the DeleteObjects of a profile sends them. With deleteLatestVersions, the
    // current version of each file (of every object under a folder) is collected first and
    // deleted after the delete markers were written, so no copy of the content stays behind.
    QCoro::Task<> deleteEntries(QList<RemoteEntry> entries, bool deleteLatestVersions) const;
    // Deletes object versions in DeleteObjects requests of at most 1000. Every batch is sent;
    // afterwards the number of Error entries in the replies decides: one fails with "Deleting
    // object version has failed. ...", more with "Deleting <n> out of <total> object versions has
    // failed. ..." (SorviError). Each reply with errors is logged as a WARNING. An empty list sends
    // nothing.
    QCoro::Task<> batchDeleteObjects(QList<DeleteObjectEntry> entries) const;

    // Asked with the number of restore targets that exist already; true replaces them.
    using ReplaceQuestion = std::function<QCoro::Task<bool>(int existing)>;
    // Copies every key of the trash entries (under ".aatrash/") back to its key without that
    // prefix, one at a time, and deletes the trash keys only after every copy succeeded. Two
    // entries restoring onto one key, or one inside the other, fail with SelectionClashError
    // before any request. When targets exist already, askReplace decides first; false from it
    // copies and deletes nothing and completes with false.
    QCoro::Task<bool> restoreFromTrash(QList<RemoteEntry> entries, ReplaceQuestion askReplace) const;

    // ---- object versions (DriveServiceVersions.cpp) ----

    // The versions (and, when asked, delete markers) of one file, the key equal to the id, or of
    // every key under a folder's id ending with "/"; with onlyDeleted only of keys whose latest
    // version is a delete marker. Newest first.
    QCoro::Task<QList<EntryVersion>> listEntryVersions(QString id, bool includeDeleteMarkers, bool onlyDeleted) const;
    // batchDeleteObjects of the versions' keys and version ids, in list order.
    QCoro::Task<> deleteVersionList(QList<EntryVersion> versions) const;
    // Copies each version over its own key, in order: the copy becomes the key's current version
    // (on a deleted key it hides the delete marker). A failing copy ends the run there.
    QCoro::Task<> restoreVersions(QList<EntryVersion> versions) const;
    // restoreVersions of the last stored version of each deleted entry of the versioned trash.
    // An entry without a lastVersionId holds no version to copy: MissingLastVersionError names it
    // before anything is copied.
    QCoro::Task<> restoreLastVersions(QList<RemoteEntry> entries) const;

    // ---- creating, renaming, moving and copying (DriveServiceEditing.cpp) ----

    // An empty file named `name` (trailing "/" trimmed) in the folder "folderId" names (the root
    // when absent). A name that is empty or holds an empty segment fails with
    // InvalidObjectNameError; an existing file under the key fails with EntryExistsError before
    // anything is written. With an encryption key the object is the content cipher's header
    // alone (the encrypted form of nothing), carrying the app's metadata header.
    QCoro::Task<RemoteEntry> createEmptyFile(QString name, std::optional<QString> folderId) const;
    // A folder placeholder (zero bytes, key ending with "/"). Creating a folder that exists
    // already writes it again and is harmless.
    QCoro::Task<RemoteEntry> createFolder(QString name, std::optional<QString> folderId) const;
    // A byte stream that yields one empty chunk and ends.
    static QCoro::AsyncGenerator<QByteArray> emptyContent();
    // Stores the stream under the key: regrouped into parts of calculatePartSize for the largest
    // object; an empty stream goes as one PUT with Content-Length 0. `metadata` as
    // buildUploadHeaders takes it.
    QCoro::Task<> putObjectStream(S3Client client, QString bucket, QString key,
                                  QCoro::AsyncGenerator<QByteArray> stream, S3Headers metadata = {}) const;

    // Told the message of a failure that comes after the work is done and stays (the removal of
    // the copied versions), so the caller shows it without undoing anything.
    using LateFailureReport = std::function<void(const QString& message)>;
    // Renames a file or folder (all objects under it) by server-side copies, one at a time, then
    // deletes the old keys; with versioning also the copied versions. Returns the new plain path.
    // A clash with an existing entry fails with EntryExistsError before the first copy. A failing
    // copy removes the copies made so far (keys that did not exist before; with versioning their
    // versions, leaving no delete marker) and passes the failure on, the originals untouched; a
    // failing removal is added to its message. A SorviError of the version removal goes to
    // reportLateFailure and the rename still completes.
    QCoro::Task<QString> renameEntry(LateFailureReport reportLateFailure, RemoteEntry entry, QString newName,
                                     bool versioning) const;
    // Copies or moves the entries into the destination folder entry (the root placeholder has an
    // empty id); keys keep their stored segments below the entry's parent. Two entries landing
    // on one key, or one inside the other, fail with SelectionClashError, and a clash at any
    // destination key with EntryExistsError, before the first copy. A failing copy is undone as
    // renameEntry undoes it. A move deletes the old keys after every copy, then with versioning
    // the copied versions; a failure there propagates after the deletes.
    QCoro::Task<> copyOrMoveEntries(QList<RemoteEntry> entries, RemoteEntry destination, EntryMoveType moveType,
                                    bool versioning) const;
};

// The name (or a moved entry's name) is taken at the destination already; nothing was written.
class EntryExistsError : public SorviError {
public:
    using SorviError::SorviError;
};

// A trash entry of the versioned trash that holds no stored version to restore.
class MissingLastVersionError : public std::runtime_error {
public:
    explicit MissingLastVersionError(const QString& name);
};

// The object key without its leading trash folder ".aatrash/" (unchanged without one).
QString trashRestoreTarget(const QString& key);

} // namespace tessary
