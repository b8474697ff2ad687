/*
 * Encrypts or decrypts the segments of a remote path when the profile asks for it, and returns the
 * path as given otherwise.
 */
#include "crypto/RemotePath.h"

#include "crypto/CryptoErrors.h"
#include "crypto/FilenameCipher.h"

namespace tessary {

namespace {
StorageProfile profileOrActive(const std::optional<StorageProfile>& profile)
{
    return profile ? *profile : requireActiveProfile();
}

// Both are needed: a profile with a key but an unset or false flag encrypts no names.
bool encryptsNames(const StorageProfile& profile)
{
    return profile.encryptionKey.has_value() && profile.filepathEncryptionEnabled.value_or(false);
}
} // namespace

QString encryptRemotePath(const QString& path, const std::optional<StorageProfile>& profile)
{
    const StorageProfile used = profileOrActive(profile);
    if (!encryptsNames(used))
        return path;
    return encryptPathSegments(path, used.rcloneDerivedKey);
}

QString decryptRemotePath(const QString& path, const std::optional<StorageProfile>& profile)
{
    const StorageProfile used = profileOrActive(profile);
    if (!encryptsNames(used))
        return path;
    // When decryptPathSegments throws CipherFormatError, the whole path comes back unchanged, not
    // a part of it.
    try {
        return decryptPathSegments(path, used.rcloneDerivedKey);
    } catch (const CipherFormatError&) {
        return path;
    }
}

} // namespace tessary
