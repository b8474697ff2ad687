#pragma once

#include "storage/StorageProfile.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// How the remote entry of a finished upload is named and typed.

// The plain path of an object key for the profile: each segment decrypted when the profile has
// filename encryption on; a key that is not in the encrypted form comes back unchanged. Throws
// MissingEncryptionKeyError for an encrypting profile without its derived key.
QCoro::Task<QString> plainPathOfObjectKey(QString objectKey, StorageProfile profile);

// The extension of a plain path's last segment as media kinds are looked up: the text after its
// last ".", without leading dots, lower-cased; none for a name without one (".bashrc" has none).
std::optional<QString> uploadedEntryExtension(const QString& plainPath);

// The entry type of an uploaded plain path: the media kind of its extension, or "file".
QString uploadedEntryType(const QString& plainPath);

} // namespace tessary
