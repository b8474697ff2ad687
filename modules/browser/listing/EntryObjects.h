#pragma once

#include "storage/S3Client.h"
#include "storage/S3XmlModels.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <QCoro/QCoroTask>

namespace tessary {

// The stored objects behind remote entries, as the drive's deleting, restoring, renaming and
// moving walk them.

// Every object key under the prefix, however deep, in listing order.
QCoro::Task<QStringList> keysUnder(S3Client client, QString bucket, QString prefix);

// A file's own key; a folder's every key (its placeholder among them when it exists).
QCoro::Task<QStringList> keysOfEntry(S3Client client, QString bucket, RemoteEntry entry);

// The version marked latest of the file (the key equal to the id: a prefix listing of "a.jpg"
// also lists "a.jpg.bak"), or of every key under a folder. Never a delete marker: a key whose
// latest version is one (a trashed key) gives nothing.
QCoro::Task<QList<DeleteObjectEntry>> latestVersionsOf(S3Client client, QString bucket, QString id);

} // namespace tessary
