#pragma once

#include "crypto/KeyMaterial.h"
#include "platform/SharedSecret.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>

namespace tessary {

// One connection to an S3 bucket, with the key material of its end-to-end encryption. A plain,
// mutable value: callers change a field of a copy and save it (saveAndActivateProfile). The keys
// are shared, wiping holders: copying a profile copies no key bytes.
struct StorageProfile {
    std::optional<QString> profileName;
    QString bucketName;
    QString keyId;
    QString applicationKey; // secret: never log it
    QString endpoint;       // as entered
    std::optional<bool> useSSL;
    std::optional<qint64> port;
    std::optional<QString> host;
    std::optional<QString> region;
    // The master key as standard Base64 text (its UTF-8 bytes); absent = not encrypted.
    std::optional<SharedSecret> encryptionKey;
    // The 80 bytes derived from the master key; empty when absent. A stored value of any other
    // length is dropped when read, so a profile is never used with a truncated key.
    SharedSecret rcloneDerivedKey;
    std::optional<bool> filepathEncryptionEnabled;
    std::optional<bool> etagValidationWorks;
    std::optional<bool> softDeleteEnabled;
    std::optional<bool> supportVersioning;      // absent reads as true
    std::optional<bool> md5VerificationEnabled; // absent reads as false
    std::optional<bool> multipartUploadEnabled; // absent reads as true
    std::optional<QString> managedUserId;
    std::optional<QString> managedUserEmail;
    std::optional<QString> totpFactorId;
    std::optional<qint64> sessionFetchTimestamp;
    std::optional<qint64> storageUsageFetchTimestamp;
    std::optional<qint64> storageUsageCurrentBytes;
    std::optional<qint64> storageUsageVersionedBytes;
    std::optional<qint64> storageUsageBytesAvailable;
    std::optional<qint64> lastUsed;

    static constexpr int derivedKeyLength = 80;
    bool hasDerivedKey() const { return rcloneDerivedKey.size() == derivedKeyLength; }
    // What reads the profile's encrypted objects.
    ContentKeys contentKeys() const { return {encryptionKey, rcloneDerivedKey}; }

    bool operator==(const StorageProfile&) const = default;
};

// A stored profile that cannot be read, or a profile that lacks what an identifier needs.
// The text names the field, never its value.
class StorageProfileError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Thrown where an active profile is required and none is active.
class NoActiveProfileError : public std::exception {
public:
    const char* what() const noexcept override { return "NoActiveProfileError"; }
};

// JSON object form: fixed key order, absent fields as null.
nlohmann::ordered_json profileToJson(const StorageProfile& profile);
StorageProfile profileFromJson(const nlohmann::ordered_json& json);
// The same through compact JSON text. The text holds the profile's keys: the reading functions
// wipe the text they are given when they hold its only copy (move it in), and whoever passes a
// written text on wipes it then (the keyring write does).
QString profileToJsonText(const StorageProfile& profile);
StorageProfile profileFromJsonText(QString text);

// Every saved profile, in stored order.
struct StorageProfileList {
    QList<StorageProfile> profiles;

    // Removes every entry with the same profileId, then appends the profile.
    void upsert(const StorageProfile& profile);
    // Removes every entry with the same profileId.
    void remove(const StorageProfile& profile);
    nlohmann::ordered_json toJson() const;

    bool operator==(const StorageProfileList&) const = default;
};

StorageProfileList profileListFromJson(const nlohmann::ordered_json& json);
StorageProfileList profileListFromJsonText(QString text);
QString profileListToJsonText(const StorageProfileList& list);

// Identifiers derived from the connection fields (SHA-256 digests).
// 32 bytes; throws StorageProfileError when host or useSSL is absent.
QByteArray profileDigest(const StorageProfile& profile, bool withKey);
// managedUserId when present, else standard Base64 of the digest.
QString profileId(const StorageProfile& profile);
QString profileIdWithoutKey(const StorageProfile& profile);
// Standard Base64 with "/" -> "_" and "+" -> "-"; padding kept.
QString toUrlSafeBase64(const QByteArray& bytes);
// Decodes padded Base64 in the standard or the URL-safe alphabet; nullopt when not valid. The
// bytes form takes UTF-8 text.
std::optional<QByteArray> decodeBase64AnyAlphabet(const QString& text);
std::optional<QByteArray> decodeBase64AnyAlphabet(QByteArrayView text);
// First 16 URL-safe Base64 characters of profileIdWithoutKey: names per-profile stores.
QString profileStorageKey(const StorageProfile& profile);
// Lower-case hex SHA-256 of host + "|" + bucketName: names the profile's folder of local
// databases (sync state, offline files). Throws StorageProfileError when host is absent.
QString profileDirectoryKey(const StorageProfile& profile);
// 44 characters; keyId and endpoint as entered, salted.
QString profileKeyFingerprint(const StorageProfile& profile, bool withKey);
// managedUserId when present, else the base-62 text of the digest.
QString profileShortId(const StorageProfile& profile);
QString profileShortIdWithoutKey(const StorageProfile& profile);
// Base-62 (digits, a-z, A-Z); one "0" per leading zero byte.
QString toBase62(const QByteArray& bytes);

} // namespace tessary
