#pragma once

#include "storage/StorageProfile.h"
#include "sync/SyncTree.h"

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The part of every plain key that a pair's remote root stands for: the root itself, or nothing
// for "/", the bucket root (whose keys are their own relative paths).
QString remoteKeyPrefix(const QString& remoteRoot);

// The objects under the pair's remote root (or under root + subPath alone), listed in the
// profile's bucket and keyed by their plain path relative to the root. A key ending with "/" is
// a folder; any other is a file with its listing time and its ETag without quotes, and its
// parent folders that have no object of their own are added after it under "a/", "a/b/"...
// with that relative path as their remoteId. The object of the root itself gives nothing. With
// a sub path only the object whose key is exactly root + subPath is kept (the listing by prefix
// also returns "a/b.txt.bak" for "a/b.txt").
QCoro::Task<SyncTree> remoteTree(StorageProfile profile, QString remoteRoot, QString subPath);

// The delete markers under the plain key `path` (remoteKeyPrefix(root) + rel), from one
// recursive version listing of the profile's bucket: of each page, the first marker that is the
// latest version of its key, keyed by its path relative to the root, with its time as
// remoteServerModified.
QCoro::Task<SyncTree> deleteMarkers(StorageProfile profile, QString remoteRoot, QString path);

} // namespace tessary
