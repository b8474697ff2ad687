/*
 * Checks when an object path is encrypted on its way to the bucket and decrypted on the way back,
 * and which input is passed through or refused. Both directions take their key material and their
 * on/off flag from the StorageProfile, so each case alters a copy of one fully set-up profile.
 */
#include "crypto/CryptoErrors.h"
#include "crypto/FilenameCipher.h"
#include "storage/RemotePath.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {
StorageProfile encryptedProfile()
{
    StorageProfile profile;
    profile.bucketName = QStringLiteral("bucket");
    profile.encryptionKey = SecretBytes("cGFzc3dvcmQ=");
    profile.rcloneDerivedKey = SecretBytes(QByteArray(80, '\x05'));
    profile.filepathEncryptionEnabled = true;
    return profile;
}
} // namespace

TEST(RemotePath, EncryptsOnlyWithAKeyAndTheFlagOn)
{
    const QString path = QStringLiteral("photos/IMG_1.jpg");
    const StorageProfile encrypted = encryptedProfile();
    const QString key = encryptRemotePath(path, encrypted);
    EXPECT_EQ(key, encryptPathSegments(path, encrypted.rcloneDerivedKey.bytes()));
    EXPECT_EQ(decryptRemotePath(key, encrypted), path);

    // The derived key stays in all three variants, so its presence alone must not switch
    // encryption on; an unset flag counts as off.
    StorageProfile noKey = encrypted;
    noKey.encryptionKey.reset();
    StorageProfile flagOff = encrypted;
    flagOff.filepathEncryptionEnabled = false;
    StorageProfile flagUnset = encrypted;
    flagUnset.filepathEncryptionEnabled.reset();
    for (const StorageProfile& profile : {noKey, flagOff, flagUnset}) {
        EXPECT_EQ(encryptRemotePath(path, profile), path);
        EXPECT_EQ(decryptRemotePath(key, profile), key);
    }
}

TEST(RemotePath, DecryptionLeavesWhatIsNotOursAndFailsWithoutTheKey)
{
    const StorageProfile encrypted = encryptedProfile();
    const QString folder = encryptRemotePath(QStringLiteral("folder"), encrypted);
    // The second path mixes an encrypted segment with a plain one and must come back whole, not
    // half decrypted.
    for (const QString& notOurs : {QStringLiteral("photos/IMG_1.jpg"), folder + "/IMG_1.jpg",
                                   QStringLiteral("/"), QString()})
        EXPECT_EQ(decryptRemotePath(notOurs, encrypted), notOurs) << notOurs.toStdString();
    EXPECT_THROW(encryptRemotePath(QString(2048, 'x'), encrypted), CipherFormatError);

    // Encryption is still switched on here, so the missing derived key must raise an error instead
    // of letting the plain path through.
    StorageProfile withoutDerived = encrypted;
    withoutDerived.rcloneDerivedKey = {};
    EXPECT_THROW(encryptRemotePath(QStringLiteral("a"), withoutDerived), MissingEncryptionKeyError);
    EXPECT_THROW(decryptRemotePath(folder, withoutDerived), MissingEncryptionKeyError);
}

