#pragma once

#include "storage/S3XmlModels.h"
#include "storage/StorageProfile.h"
#include "sync/SyncTree.h"

#include <QHash>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tessary {

// The part of every plain key that a pair's remote root stands for: the root itself, or nothing
// for "/", the bucket root (whose keys are their own relative paths).
QString remoteKeyPrefix(const QString& remoteRoot);

// The prefix, as sent, of the listings of what lies under the pair's remote root (or under root
// + subPath alone): empty for the whole bucket.
QString listedPrefix(const StorageProfile& profile, const QString& remoteRoot, const QString& subPath);

// The objects under the pair's remote root (or under root + subPath alone), listed in the
// profile's bucket and keyed by their plain path relative to the root. A key ending with "/" is
// a folder; any other is a file with its listing time and its ETag without quotes, and its
// parent folders that have no object of their own are added after it under "a/", "a/b/"...
// with that relative path as their remoteId. The object of the root itself gives nothing. With
// a sub path only the object whose key is exactly root + subPath is kept (the listing by prefix
// also returns "a/b.txt.bak" for "a/b.txt").
QCoro::Task<SyncTree> remoteTree(StorageProfile profile, QString remoteRoot, QString subPath);

// The delete markers under the pair's remote root (or under root + subPath alone), from one
// recursive version listing of the profile's bucket: every marker that is the latest version of
// its key, keyed by its path relative to the root, with its time as remoteServerModified.
QCoro::Task<SyncTree> deleteMarkers(StorageProfile profile, QString remoteRoot, QString subPath);

// The objects among `keys` (object keys as stored) that the listings of `prefixes` (as sent)
// hold, by key.
QCoro::Task<QHash<QString, Object>> listedObjects(StorageProfile profile, QStringList prefixes, QSet<QString> keys);

} // namespace tessary
