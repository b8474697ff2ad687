#include "storage/StorageProfile.h"

#include "support/TestPeers.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

const QString secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY");

// What the connect form saves once the endpoint is normalised.
StorageProfile connectFormProfile()
{
    StorageProfile profile;
    profile.bucketName = QStringLiteral("photos");
    profile.keyId = QStringLiteral("AKIDEXAMPLE");
    profile.applicationKey = secretKey;
    profile.endpoint = QStringLiteral("s3.example.com");
    profile.useSSL = true;
    profile.port = 443;
    profile.host = QStringLiteral("s3.example.com");
    profile.softDeleteEnabled = false;
    return profile;
}

StorageProfile fullProfile()
{
    StorageProfile profile = connectFormProfile();
    profile.profileName = QStringLiteral("Holiday \"pics\" é");
    profile.endpoint = QStringLiteral("http://minio.local:9000");
    profile.useSSL = false;
    profile.port = 9000;
    profile.host = QStringLiteral("minio.local");
    profile.region = QStringLiteral("eu-central-1");
    profile.encryptionKey = SecretBytes("c2VjcmV0IHBhc3N3b3Jk");
    QByteArray derived(80, '\0');
    for (int i = 0; i < derived.size(); ++i)
        derived[i] = char(i * 3);
    profile.rcloneDerivedKey = SecretBytes(derived);
    profile.filepathEncryptionEnabled = true;
    profile.etagValidationWorks = false;
    profile.supportVersioning = true;
    profile.md5VerificationEnabled = true;
    profile.multipartUploadEnabled = false;
    profile.totpFactorId = QStringLiteral("totp-1");
    profile.sessionFetchTimestamp = 1700000000;
    profile.storageUsageFetchTimestamp = 1700000100;
    profile.storageUsageCurrentBytes = 123456789012;
    profile.storageUsageVersionedBytes = 0;
    profile.storageUsageBytesAvailable = 5000000000;
    profile.lastUsed = 1700000200;
    return profile;
}

QString replaced(QString text, const QString& id)
{
    return text.replace(QStringLiteral("@ID@"), id);
}

nlohmann::ordered_json parsed(const char* text)
{
    return nlohmann::ordered_json::parse(text);
}

} // namespace

TEST(StorageProfileJson, ConnectFormProfileIsWrittenWithEveryKeyInOrderAndNulls)
{
    const StorageProfile profile = connectFormProfile();
    const QString expected = replaced(QStringLiteral(
        R"({"id":"@ID@","profileName":null,"bucketName":"photos","keyId":"AKIDEXAMPLE",)"
        R"("applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"s3.example.com",)"
        R"("useSSL":true,"port":443,"host":"s3.example.com","region":null,"encryptionKey":null,)"
        R"("rcloneDerivedKey":"","filepathEncryptionEnabled":null,"etagValidationWorks":null,)"
        R"("softDeleteEnabled":false,"supportVersioning":null,"md5VerificationEnabled":null,)"
        R"("multipartUploadEnabled":null,"managedUserId":null,"managedUserEmail":null,"totpFactorId":null,)"
        R"("sessionFetchTimestamp":null,"storageUsageFetchTimestamp":null,"storageUsageCurrentBytes":null,)"
        R"("storageUsageVersionedBytes":null,"storageUsageBytesAvailable":null,"lastUsed":null})"),
        profileId(profile));
    EXPECT_EQ(profileToJsonText(profile), expected);
    EXPECT_EQ(profileFromJsonText(expected), profile);
}

TEST(StorageProfileJson, ProfileWithEveryFieldIsWrittenByteExactAndReadsBack)
{
    const StorageProfile profile = fullProfile();
    const QString derivedBase64 = QString::fromLatin1(profile.rcloneDerivedKey.view().toByteArray().toBase64());
    const QString expected = replaced(QStringLiteral(
        R"({"id":"@ID@","profileName":"Holiday \"pics\" é","bucketName":"photos","keyId":"AKIDEXAMPLE",)"
        R"("applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"http://minio.local:9000",)"
        R"("useSSL":false,"port":9000,"host":"minio.local","region":"eu-central-1",)"
        R"("encryptionKey":"c2VjcmV0IHBhc3N3b3Jk","rcloneDerivedKey":"@DK@","filepathEncryptionEnabled":true,)"
        R"("etagValidationWorks":false,"softDeleteEnabled":false,"supportVersioning":true,)"
        R"("md5VerificationEnabled":true,"multipartUploadEnabled":false,"managedUserId":null,)"
        R"("managedUserEmail":null,"totpFactorId":"totp-1","sessionFetchTimestamp":1700000000,)"
        R"("storageUsageFetchTimestamp":1700000100,"storageUsageCurrentBytes":123456789012,)"
        R"("storageUsageVersionedBytes":0,"storageUsageBytesAvailable":5000000000,"lastUsed":1700000200})"),
        profileId(profile)).replace(QStringLiteral("@DK@"), derivedBase64);
    EXPECT_EQ(profileToJsonText(profile), expected);
    EXPECT_EQ(profileFromJsonText(expected), profile);

    StorageProfile managed = profile;
    managed.managedUserId = QStringLiteral("123e4567-e89b-12d3-a456-426614174000");
    managed.managedUserEmail = QStringLiteral("ann@example.com");
    const auto json = profileToJson(managed);
    EXPECT_EQ(json["id"], "123e4567-e89b-12d3-a456-426614174000");
    EXPECT_EQ(profileFromJson(json), managed);
}

// A profile is copied into lists, sessions and worker tasks: the copies share its key buffers,
// so no copy leaves key bytes behind that nothing wipes.
TEST(StorageProfileJson, CopiesOfAReadProfileShareItsKeyBytes)
{
    const StorageProfile profile = profileFromJsonText(profileToJsonText(fullProfile()));
    ASSERT_TRUE(profile.encryptionKey && profile.hasDerivedKey());
    const StorageProfile copy = profile;
    const ContentKeys keys = copy.contentKeys();
    EXPECT_EQ(copy.encryptionKey->view().data(), profile.encryptionKey->view().data());
    EXPECT_EQ(copy.rcloneDerivedKey.view().data(), profile.rcloneDerivedKey.view().data());
    EXPECT_EQ(keys.masterKey->view().data(), profile.encryptionKey->view().data());
    EXPECT_EQ(keys.derivedKey.view().data(), profile.rcloneDerivedKey.view().data());
}

TEST(StorageProfileJson, ReadingFillsDefaultsAndIgnoresUnknownKeys)
{
    const auto profile = profileFromJson(parsed(
        R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"s","endpoint":"e",)"
        R"("host":"h","futureFlag":[1,2],"rcloneDerivedKey":""})"));
    EXPECT_EQ(profile.useSSL, true);
    EXPECT_EQ(profile.port, 443);
    EXPECT_TRUE(profile.rcloneDerivedKey.isEmpty());
    EXPECT_FALSE(profile.hasDerivedKey());
    EXPECT_FALSE(profile.region.has_value());
    const auto written = profileToJson(profile);
    EXPECT_EQ(written["useSSL"], true);
    EXPECT_EQ(written["port"], 443);
    EXPECT_EQ(written["rcloneDerivedKey"], "");
    EXPECT_FALSE(written.contains("futureFlag"));

    // null reads like absent; the stored id is recomputed, whichever Base64 alphabet it used.
    const auto nulls = profileFromJson(parsed(
        R"({"id":"-_-_","bucketName":"b","keyId":"k","applicationKey":"s","endpoint":"e",)"
        R"("useSSL":null,"port":null,"lastUsed":null,"rcloneDerivedKey":null})"));
    EXPECT_EQ(nulls.useSSL, true);
    EXPECT_EQ(nulls.port, 443);
    EXPECT_FALSE(nulls.lastUsed.has_value());
}

TEST(StorageProfileJson, DerivedKeyOfAnyLengthButEightyBytesCountsAsAbsent)
{
    StorageProfile profile = connectFormProfile();
    profile.encryptionKey = SecretBytes("cGFzcw==");
    for (int length : {0, 1, 32, 79, 81}) {
        auto json = profileToJson(profile);
        json["rcloneDerivedKey"] = QByteArray(length, 'x').toBase64().toStdString();
        const auto read = profileFromJson(json);
        EXPECT_FALSE(read.hasDerivedKey()) << length;
        EXPECT_TRUE(read.rcloneDerivedKey.isEmpty()) << length;
    }
    // A truncated key held in memory is not written either.
    profile.rcloneDerivedKey = SecretBytes(QByteArray(10, 'x'));
    EXPECT_EQ(profileToJson(profile)["rcloneDerivedKey"], "");
}

TEST(StorageProfileJson, InvalidStoredProfilesFailWithoutQuotingTheirValues)
{
    struct Case {
        const char* name;
        const char* json;
    };
    // Every case carries the secret, so a message that quotes the input would show it.
    const Case cases[] = {
        {"not an object", R"(["wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY"])"},
        {"missing id", R"({"bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e"})"},
        {"id not Base64", R"({"id":"not base64!","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e"})"},
        {"id badly padded", R"({"id":"AAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e"})"},
        {"id a number", R"({"id":12,"bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e"})"},
        {"missing endpoint", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY"})"},
        {"null keyId", R"({"id":"AAAA","bucketName":"b","keyId":null,"applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e"})"},
        {"bucket a number", R"({"id":"AAAA","bucketName":5,"keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e"})"},
        {"port as text", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","port":"443"})"},
        {"port fractional", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","port":443.5})"},
        {"lastUsed beyond 64 bits", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","lastUsed":18446744073709551615})"},
        {"useSSL as text", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","useSSL":"true"})"},
        {"flag as number", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","supportVersioning":1})"},
        {"region as object", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","region":{}})"},
        {"derived key not Base64", R"({"id":"AAAA","bucketName":"b","keyId":"k","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY","endpoint":"e","rcloneDerivedKey":"***"})"},
    };
    for (const auto& c : cases) {
        try {
            profileFromJsonText(QString::fromUtf8(c.json));
            ADD_FAILURE() << c.name << ": read without error";
        } catch (const StorageProfileError& error) {
            EXPECT_FALSE(QString::fromUtf8(error.what()).contains(secretKey)) << c.name;
        }
    }
    try {
        profileFromJsonText(QStringLiteral(R"({"id":"AAAA","applicationKey":"wJalrXUtnFEMI/K7MDENG/bPxRfiCYSECRETKEY",)"));
        ADD_FAILURE() << "truncated text read without error";
    } catch (const StorageProfileError& error) {
        EXPECT_FALSE(QString::fromUtf8(error.what()).contains(QStringLiteral("SECRET")));
    }
}

TEST(StorageProfileList, IsWrittenAsProfilesArrayAndReadsBack)
{
    StorageProfileList list;
    EXPECT_EQ(profileListToJsonText(list), QStringLiteral(R"({"profiles":[]})"));
    list.profiles = {connectFormProfile(), fullProfile()};
    const QString text = profileListToJsonText(list);
    EXPECT_EQ(text, QStringLiteral(R"({"profiles":[)") + profileToJsonText(list.profiles[0]) + u','
                        + profileToJsonText(list.profiles[1]) + QStringLiteral("]}"));
    EXPECT_EQ(profileListFromJsonText(text), list);

    for (const char* bad : {R"({})", R"({"profiles":{}})", R"([])", R"({"profiles":[{"id":"AAAA"}]})"})
        EXPECT_THROW(profileListFromJsonText(QString::fromUtf8(bad)), StorageProfileError) << bad;
}

TEST(StorageProfileList, UpsertMovesTheProfileToTheEndAndRemoveDropsEveryCopy)
{
    auto named = [](const char* bucket) {
        StorageProfile profile = connectFormProfile();
        profile.bucketName = QString::fromLatin1(bucket);
        return profile;
    };
    StorageProfileList list;
    list.profiles = {named("a"), named("b"), named("c")};

    StorageProfile updatedA = named("a");
    updatedA.lastUsed = 42; // not part of the identity
    list.upsert(updatedA);
    ASSERT_EQ(list.profiles.size(), 3);
    EXPECT_EQ(list.profiles[0].bucketName, "b");
    EXPECT_EQ(list.profiles[2], updatedA);

    list.upsert(named("d"));
    ASSERT_EQ(list.profiles.size(), 4);
    EXPECT_EQ(list.profiles.last().bucketName, "d");

    // A profile whose key changed is a different identity: both stay.
    StorageProfile encryptedB = named("b");
    encryptedB.encryptionKey = SecretBytes("a2V5");
    list.upsert(encryptedB);
    EXPECT_EQ(list.profiles.size(), 5);

    list.profiles.append(named("c"));
    list.remove(named("c"));
    EXPECT_EQ(list.profiles.size(), 4);
    for (const auto& profile : list.profiles)
        EXPECT_NE(profile.bucketName, "c");
}
