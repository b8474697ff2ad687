/*
 * Converts between the stored and the plaintext size of an object, using rclone's size arithmetic
 * only where holdsProfileContent() accepts the object.
 */
#include "storage/RemoteObjectSize.h"

#include "crypto/CryptoErrors.h"
#include "crypto/RcloneChunkCipher.h"

namespace tessary {

bool holdsProfileContent(const QString& key, const QString& plainPath, const StorageProfile& profile)
{
    if (!profile.encryptionKey)
        return false;
    // With name encryption on, a plainPath equal to key means decryption handed the name back
    // unchanged.
    return !profile.filepathEncryptionEnabled.value_or(false) || plainPath != key;
}

qint64 listedObjectSize(const QString& key, const QString& plainPath, qint64 storedSize,
                        const StorageProfile& profile)
{
    if (!holdsProfileContent(key, plainPath, profile))
        return storedSize;
    try {
        return RcloneChunkCipher::plainSize(storedSize);
    } catch (const ContentCipherError&) {
        return storedSize;
    }
}

qint64 storedObjectSize(const QString& key, const QString& plainPath, qint64 listedSize,
                        const StorageProfile& profile)
{
    // A negative size is handed back as it is, never given to the cipher's arithmetic.
    if (!holdsProfileContent(key, plainPath, profile) || listedSize < 0)
        return listedSize;
    return RcloneChunkCipher::encryptedSize(listedSize);
}

} // namespace tessary
