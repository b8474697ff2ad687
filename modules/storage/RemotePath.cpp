/*
 * Maps plain paths to object keys and back, segment by segment, when the profile encrypts names;
 * otherwise paths pass through unchanged.
 */
#include "storage/RemotePath.h"

#include "crypto/CryptoErrors.h"
#include "crypto/FilenameCipher.h"

namespace tessary {

namespace {
bool encryptsNames(const StorageProfile& profile)
{
    return profile.encryptionKey.has_value() && profile.filepathEncryptionEnabled.value_or(false);
}
} // namespace

QString encryptRemotePath(const QString& path, const StorageProfile& profile)
{
    if (!encryptsNames(profile))
        return path;
    return encryptPathSegments(path, profile.rcloneDerivedKey.bytes());
}

QString decryptRemotePath(const QString& path, const StorageProfile& profile)
{
    if (!encryptsNames(profile))
        return path;
    try {
        return decryptPathSegments(path, profile.rcloneDerivedKey.bytes());
    } catch (const CipherFormatError&) {
        // One segment that does not decrypt gives back the whole original path, never a partly
        // decrypted one.
        return path;
    }
}

} // namespace tessary
