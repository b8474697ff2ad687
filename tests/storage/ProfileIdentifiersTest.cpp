#include "storage/ProfileSession.h"
#include "storage/StorageProfile.h"

#include "support/TestPeers.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// The documented digests, written out independently in Python.
const char* identifierOracle = R"PY(
import base64, hashlib, json, sys

def h(data):
    return hashlib.sha256(data).digest()

def digest(p, with_key):
    parts = [h(p["bucketName"].encode()), h(p["keyId"].encode()), h(p["applicationKey"].encode()),
             h(bytes([1 if p["useSSL"] else 0])), h(str(p["port"]).encode()), h(p["host"].encode())]
    if with_key:
        parts.append(h((p.get("encryptionKey") or "").encode()))
    return h(b"".join(parts))

def fingerprint(p, with_key):
    data = h(p["keyId"].encode()) + h(p["endpoint"].encode())
    if with_key:
        data += h((p.get("encryptionKey") or "").encode())
    data += b"pepperMix4Keys#"
    return base64.urlsafe_b64encode(h(data)).decode()

ALPHABET = "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ"
def base62(data):
    zeros = len(data) - len(data.lstrip(b"\0"))
    n = int.from_bytes(data[zeros:], "big") if data[zeros:] else 0
    digits = ""
    while n:
        n, r = divmod(n, 62)
        digits = ALPHABET[r] + digits
    return "0" * zeros + digits

out = []
for p in json.load(sys.stdin):
    out.append({
        "id": base64.b64encode(digest(p, True)).decode(),
        "idWithoutKey": base64.b64encode(digest(p, False)).decode(),
        "storageKey": base64.urlsafe_b64encode(digest(p, False)).decode()[:16],
        "fingerprint": fingerprint(p, True),
        "fingerprintWithoutKey": fingerprint(p, False),
        "shortId": base62(digest(p, True)),
        "shortIdWithoutKey": base62(digest(p, False)),
    })
print(json.dumps(out))
)PY";

StorageProfile profile(const QString& bucket, bool useSSL, qint64 port, std::optional<QString> key)
{
    StorageProfile p;
    p.bucketName = bucket;
    p.keyId = QStringLiteral("AKIDEXAMPLE");
    p.applicationKey = QStringLiteral("secret/+key");
    p.endpoint = QStringLiteral("https://S3.Example.com:%1/").arg(port); // as entered
    p.useSSL = useSSL;
    p.port = port;
    p.host = QStringLiteral("s3.example.com");
    if (key)
        p.encryptionKey = SecretBytes::fromUtf8(*key);
    return p;
}

nlohmann::json oracleInput(const StorageProfile& p)
{
    nlohmann::json json = {{"bucketName", p.bucketName.toStdString()},
                           {"keyId", p.keyId.toStdString()},
                           {"applicationKey", p.applicationKey.toStdString()},
                           {"endpoint", p.endpoint.toStdString()},
                           {"useSSL", *p.useSSL},
                           {"port", *p.port},
                           {"host", p.host->toStdString()}};
    if (p.encryptionKey)
        json["encryptionKey"] = p.encryptionKey->bytes().toText().toStdString();
    return json;
}

nlohmann::json runOracle(const QList<StorageProfile>& profiles)
{
    auto input = nlohmann::json::array();
    for (const auto& p : profiles)
        input.push_back(oracleInput(p));
    const auto result = test::runProcess(QStringLiteral("/usr/bin/python3"),
                                         {QStringLiteral("-c"), QString::fromLatin1(identifierOracle)},
                                         QByteArray::fromStdString(input.dump()));
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return nlohmann::json::parse(result.out.toStdString());
}

QString text(const nlohmann::json& value)
{
    return QString::fromStdString(value.get<std::string>());
}

} // namespace

TEST(ProfileIdentifiers, DigestBasedIdentifiersMatchTheDocumentedAlgorithm)
{
    const QList<StorageProfile> profiles = {
        profile(QStringLiteral("photos"), true, 443, std::nullopt),
        profile(QStringLiteral("photos"), true, 443, QStringLiteral("cGFzc3dvcmQ=")),
        profile(QStringLiteral("photos"), false, 443, QStringLiteral("cGFzc3dvcmQ=")),
        profile(QStringLiteral("bücher"), false, 9000, QStringLiteral("")),
    };
    const auto expected = runOracle(profiles);
    ASSERT_EQ(expected.size(), size_t(profiles.size()));
    for (qsizetype i = 0; i < profiles.size(); ++i) {
        const auto& p = profiles[i];
        const auto& e = expected[size_t(i)];
        SCOPED_TRACE(i);
        EXPECT_EQ(profileId(p), text(e["id"]));
        EXPECT_EQ(profileIdWithoutKey(p), text(e["idWithoutKey"]));
        EXPECT_EQ(profileStorageKey(p), text(e["storageKey"]));
        EXPECT_EQ(profileKeyFingerprint(p, true), text(e["fingerprint"]));
        EXPECT_EQ(profileKeyFingerprint(p, false), text(e["fingerprintWithoutKey"]));
        EXPECT_EQ(profileKeyFingerprint(p, true).size(), 44);
        EXPECT_EQ(profileShortId(p), text(e["shortId"]));
        EXPECT_EQ(profileShortIdWithoutKey(p), text(e["shortIdWithoutKey"]));
        EXPECT_EQ(profileToJson(p)["id"], e["id"]);
    }

    // Only the key differs: same storage, different identity.
    EXPECT_EQ(profileIdWithoutKey(profiles[0]), profileIdWithoutKey(profiles[1]));
    EXPECT_EQ(profileStorageKey(profiles[0]), profileStorageKey(profiles[1]));
    EXPECT_NE(profileId(profiles[0]), profileId(profiles[1]));
    // Hashing "" for a missing key: an unencrypted profile's two ids differ.
    EXPECT_NE(profileId(profiles[0]), profileIdWithoutKey(profiles[0]));
    // useSSL enters every id and the storage key.
    EXPECT_NE(profileIdWithoutKey(profiles[1]), profileIdWithoutKey(profiles[2]));
    EXPECT_NE(profileStorageKey(profiles[1]), profileStorageKey(profiles[2]));
    EXPECT_NE(profileShortId(profiles[1]), profileShortId(profiles[2]));
}

TEST(ProfileIdentifiers, ShortIdKeepsOneZeroPerLeadingZeroByte)
{
    EXPECT_EQ(toBase62(QByteArray::fromHex("00003d")), QStringLiteral("00Z"));
    EXPECT_EQ(toBase62(QByteArray::fromHex("3e")), QStringLiteral("10"));
    EXPECT_EQ(toBase62(QByteArray::fromHex("0000")), QStringLiteral("00"));
    EXPECT_EQ(toBase62(QByteArray::fromHex("ffffffffffffffff")), QStringLiteral("lYGhA16ahyf"));
    EXPECT_EQ(toBase62({}), QString());

    // Find a profile whose digest starts with a zero byte and compare with the oracle.
    QList<StorageProfile> candidates;
    for (int i = 0; i < 2000; ++i)
        candidates.append(profile(QStringLiteral("bucket-%1").arg(i), true, 443, std::nullopt));
    const auto expected = runOracle(candidates);
    bool found = false;
    for (qsizetype i = 0; i < candidates.size(); ++i) {
        const QString shortId = text(expected[size_t(i)]["shortId"]);
        EXPECT_EQ(profileShortId(candidates[i]), shortId);
        if (profileDigest(candidates[i], true).startsWith('\0')) {
            EXPECT_TRUE(shortId.startsWith(u'0'));
            found = true;
        }
    }
    EXPECT_TRUE(found);
}

TEST(ProfileIdentifiers, ManagedProfileIsIdentifiedByItsUserId)
{
    StorageProfile managed; // signed in, credentials not fetched yet: no host, no useSSL
    managed.managedUserId = QStringLiteral("123e4567-e89b-12d3-a456-426614174000");
    managed.encryptionKey = SecretBytes("a2V5");
    for (const auto& id : {profileId(managed), profileIdWithoutKey(managed), profileShortId(managed),
                           profileShortIdWithoutKey(managed)})
        EXPECT_EQ(id, *managed.managedUserId);
    EXPECT_EQ(profileStorageKey(managed), QStringLiteral("123e4567-e89b-12"));

    managed.managedUserId = QStringLiteral("not base64!");
    EXPECT_THROW(profileStorageKey(managed), StorageProfileError);
}

TEST(ProfileIdentifiers, DigestNeedsHostAndUseSsl)
{
    StorageProfile noHost = profile(QStringLiteral("b"), true, 443, std::nullopt);
    noHost.host.reset();
    StorageProfile noSsl = profile(QStringLiteral("b"), true, 443, std::nullopt);
    noSsl.useSSL.reset();
    for (const auto& p : {noHost, noSsl}) {
        EXPECT_THROW(profileDigest(p, true), StorageProfileError);
        EXPECT_THROW(profileId(p), StorageProfileError);
        EXPECT_THROW(profileToJson(p), StorageProfileError);
    }
    // The fingerprint reads only keyId, endpoint and the key.
    EXPECT_EQ(profileKeyFingerprint(noHost, false).size(), 44);
}

TEST(ProfileIdentifiers, StorageKeyOfTheActiveProfile)
{
    setProfileSession(nullptr);
    EXPECT_THROW(requireActiveProfile(), NoActiveProfileError);

    ProfileSession session;
    setProfileSession(&session);
    EXPECT_THROW(requireActiveProfile(), NoActiveProfileError);
    const StorageProfile active = profile(QStringLiteral("photos"), true, 443, QStringLiteral("a2V5"));
    session.setActiveProfile(active);
    EXPECT_EQ(requireActiveProfile(), active);
    EXPECT_EQ(profileStorageKey(requireActiveProfile()), toUrlSafeBase64(profileDigest(active, false)).left(16));
    setProfileSession(nullptr);
}

TEST(ProfileIdentifiers, Base64AcceptsBothAlphabetsWithPadding)
{
    EXPECT_EQ(toUrlSafeBase64(QByteArray::fromHex("fbff")), QStringLiteral("-_8="));
    EXPECT_EQ(decodeBase64AnyAlphabet(QStringLiteral("-_8=")), QByteArray::fromHex("fbff"));
    EXPECT_EQ(decodeBase64AnyAlphabet(QStringLiteral("+/8=")), QByteArray::fromHex("fbff"));
    EXPECT_EQ(decodeBase64AnyAlphabet(QString()), QByteArray());
    for (const char* bad : {"+/8", "ab=c", "a===", "ab c", "é===", "YQ==YQ=="})
        EXPECT_FALSE(decodeBase64AnyAlphabet(QString::fromUtf8(bad)).has_value()) << bad;
}
