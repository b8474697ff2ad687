#pragma once

#include "storage/StorageProfile.h"

#include <QString>

namespace tessary {

// The object key of a plain path, for a profile. Names are encrypted only when the profile has a master key and its
// filename flag is on; such a profile without its 80-byte derived key fails with
// MissingEncryptionKeyError. A segment over 2047 UTF-8 bytes fails with CipherFormatError.
QString encryptRemotePath(const QString& path, const StorageProfile& profile);

// The plain path of an object key. A key that is not wholly in the encrypted form (a plain name,
// another key's name, a marker object) comes back unchanged, so plain objects stay visible.
QString decryptRemotePath(const QString& path, const StorageProfile& profile);

} // namespace tessary
