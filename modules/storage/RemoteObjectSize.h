#pragma once

#include "storage/StorageProfile.h"

#include <QString>

namespace tessary {

// Whether an object holds the profile's own encrypted content: the profile has a master key and
// the key's name is in the profile's form (with filename encryption on, a name that does not
// decrypt belongs to another writer). `plainPath` is decryptRemotePath of `key`.
bool holdsProfileContent(const QString& key, const QString& plainPath, const StorageProfile& profile);

// The size an entry shows for a stored object: its plaintext size when it holds the profile's
// encrypted content in rclone's format, else the stored size. A stored size no plaintext
// encrypts to is shown as it is.
qint64 listedObjectSize(const QString& key, const QString& plainPath, qint64 storedSize,
                        const StorageProfile& profile);

// The inverse of listedObjectSize: what the object takes in the bucket, for readers that see the
// stored object (the share manifest).
qint64 storedObjectSize(const QString& key, const QString& plainPath, qint64 listedSize,
                        const StorageProfile& profile);

} // namespace tessary
