// The folder of a profile's local stores: named by the hex SHA-256 of host + "|" + bucket (the
// digests below were computed with sha256sum, not by the code under test), shared by profiles of
// one bucket, and private at every level because it holds decrypted names and copies.
#include "core/ProfileDataDirectory.h"

#include "support/TestFiles.h"

#include <QDir>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// The key id is filled in although the folder name does not depend on it; one test below replaces
// it to show that.
StorageProfile profileOf(const QString& host, const QString& bucket)
{
    StorageProfile profile;
    profile.host = host;
    profile.bucketName = bucket;
    profile.keyId = QStringLiteral("AKIA-first");
    return profile;
}

// The base folder is a fresh temporary directory for each test. `base` must stay declared above
// `data`, because members are initialised in order and `data` takes its path from it.
class ProfileDataDirectoryTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(base.isValid()); }

    QTemporaryDir base;
    std::optional<AppDirectory> data = AppDirectory{base.path()};
    UsualUmask umask;
};

} // namespace

TEST_F(ProfileDataDirectoryTest, NamedByTheDigestOfHostAndBucket)
{
    struct Case {
        const char* name;
        QString host;
        QString bucket;
        QString sub;
        QString expected; // below the base
    };
    const QList<Case> cases{
        {"loopback", "127.0.0.1", "bucket", {}, "ce75b1863560571174f2213b8257ec592373f99816bc7ad6e84181580715469b"},
        {"IPv6 host", "2001:db8::1", "photos", {}, "62170ea2b4bd666ad5c59a7dfe6d6ce312083b73cd1327d853899c051d6a23e2"},
        {"dotted bucket with a sub folder", "s3.eu-central-1.amazonaws.com", "my.bucket", "file-preview",
         "e847af3e4d774652e46f0cd04dd4eb7452be5fd40f1ef14ad35917793a95aa01/file-preview"},
        {"host hashed as UTF-8", QStringLiteral("m\u00fcnchen.example"), "b", {},
         "139960bb95d1b69b2b36f1c9f0e64acef761d8dbc135307f5546bc624a3600ed"},
    };
    for (const Case& c : cases) {
        const AppDirectory folder = profileDataDirectory(data, profileOf(c.host, c.bucket), c.sub);
        EXPECT_EQ(folder.path, base.path() + u'/' + c.expected) << c.name;
        // Asking for the folder also creates it, including the sub folder.
        EXPECT_TRUE(QDir(folder.path).exists()) << c.name;
    }
}

TEST_F(ProfileDataDirectoryTest, ProfilesOfOneBucketShareTheFolderWhateverTheirKeys)
{
    StorageProfile other = profileOf("127.0.0.1", "bucket");
    other.keyId = QStringLiteral("AKIA-second");
    other.applicationKey = QStringLiteral("another secret");
    other.encryptionKey = SecretBytes("a2V5");
    other.profileName = QStringLiteral("work");
    // Keys, encryption key and profile name all differ here and the folder is still the same;
    // changing the bucket alone is enough to get another.
    EXPECT_EQ(profileDataDirectory(data, other), profileDataDirectory(data, profileOf("127.0.0.1", "bucket")));
    EXPECT_NE(profileDataDirectory(data, profileOf("127.0.0.1", "bucket2")),
              profileDataDirectory(data, profileOf("127.0.0.1", "bucket")));
}

TEST_F(ProfileDataDirectoryTest, EveryLevelIsPrivateAndAnOpenFolderIsNarrowedKeepingItsFiles)
{
    const StorageProfile profile = profileOf("127.0.0.1", "bucket");
    const QString key = base.path() + QStringLiteral("/ce75b1863560571174f2213b8257ec592373f99816bc7ad6e84181580715469b");
    ASSERT_TRUE(QDir().mkpath(key));
    // Set explicitly, because the mode `mkpath` leaves behind depends on the umask.
    setPermissions(key, 0755);
    writeFile(key + QStringLiteral("/offline_files.sql"), "kept");

    // The request is for the sub folder, yet its parent must be narrowed from 0755 to 0700 as
    // well. Tightening the last level alone would leave the stored files beside it readable by
    // others.
    const AppDirectory previews = profileDataDirectory(data, profile, QStringLiteral("file-preview"));
    EXPECT_EQ(permissionsOf(key), 0700u);
    EXPECT_EQ(permissionsOf(previews.path), 0700u);
    EXPECT_EQ(readFile(key + QStringLiteral("/offline_files.sql")), "kept");

    const AppDirectory fresh = profileDataDirectory(data, profileOf("127.0.0.1", "fresh"));
    EXPECT_EQ(permissionsOf(fresh.path), 0700u);
}

TEST_F(ProfileDataDirectoryTest, AProfileWithoutHostOrAnUnsetBaseFailsAndMakesNothing)
{
    StorageProfile hostless = profileOf("127.0.0.1", "bucket");
    hostless.host.reset();
    EXPECT_THROW(profileDataDirectory(data, hostless), StorageProfileError);
    EXPECT_THROW(profileDataDirectory(std::nullopt, profileOf("127.0.0.1", "bucket")), AppDirectoryError);
    // Both checks come before any folder is made, so a refused call leaves the base empty.
    EXPECT_TRUE(QDir(base.path()).isEmpty());
}

TEST_F(ProfileDataDirectoryTest, ASubFolderNeverLeadsOutOfTheProfilesFolder)
{
    const StorageProfile profile = profileOf("127.0.0.1", "bucket");
    const QString other = profileDirectoryKey(profileOf("127.0.0.1", "other"));
    // The second path steps into `a`, back to the profile's folder, up to the base and then into
    // another profile's folder. The third is absolute and would ignore the base altogether.
    for (const QString& sub : {QStringLiteral("../escape"), QStringLiteral("a/../../") + other, QStringLiteral("/tmp")})
        EXPECT_THROW(profileDataDirectory(data, profile, sub), AppDirectoryError) << sub.toStdString();
    // Unlike a missing host, a bad sub folder is refused with the profile's own folder in place;
    // nothing else may appear beside it.
    EXPECT_EQ(QDir(base.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList{profileDirectoryKey(profile)});
}
