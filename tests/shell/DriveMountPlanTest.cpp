/*
 * Checks how a storage profile becomes an rclone mount: remotes described by environment
 * variables, plus a command line that carries no secrets. Some tests compare the plan's text, and
 * others run the installed rclone to confirm that it understands the result. The last one writes
 * and reads an object on the S3 test server through the built environment. The helpers look up a
 * planned setting and start rclone with that plan's environment.
 */
#include "crypto/KeyMaterial.h"
#include "platform/SecureRandom.h"
#include "shell/RcloneMountPlan.h"
#include "shell/RcloneObscure.h"
#include "shell/RcloneVersion.h"
#include "storage/RemotePath.h"

#include "support/DriveMountFixture.h"
#include "support/TestPeers.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Returns a marker for a missing variable, so a comparison can tell "not set" from "set to an
// empty value".
QString settingOf(const RcloneMountPlan& plan, const QString& variable)
{
    for (const auto& [name, value] : plan.settings)
        if (name == variable)
            return value;
    return QStringLiteral("<absent>");
}

QProcessEnvironment rcloneEnvironment(const RcloneMountPlan& plan)
{
    QProcessEnvironment base = QProcessEnvironment::systemEnvironment();
    base.remove(QStringLiteral("AWS_CA_BUNDLE")); // breaks rclone's S3 start-up on this machine
    return plan.environment(base);
}

// Using /dev/null as the config file keeps remotes configured on the machine out, so rclone knows
// only those the plan puts in the environment. The input goes to its standard input.
test::ProcessResult rclone(const RcloneMountPlan& plan, const QStringList& arguments, const QByteArray& input = {})
{
    return test::runProcess(QStringLiteral("/usr/bin/rclone"),
                            QStringList{QStringLiteral("--config"), QStringLiteral("/dev/null")} + arguments, input,
                            rcloneEnvironment(plan));
}

} // namespace

TEST(DriveMountPlanTest, VersionNumbersOfRcloneOutput)
{
    // The number is major * 100000 + minor * 1000 + patch: 1.62.1 gives 100000 + 62000 + 1 =
    // 162001, and 2.0.10 gives 200010. Suffixes such as "-DEV" are ignored and the version may
    // follow other lines. Fewer than three numeric parts, or a number too large to hold, gives no
    // value.
    const struct {
        const char* output;
        std::optional<qint64> number;
    } cases[] = {
        {"rclone v1.62.1\n- os/version: debian", 162001},
        {"rclone v1.63.0\n- go/version: go1.20", 163000},
        {"rclone v1.65.0-beta.7451.2f1ff3b5f\n", 165000},
        {"rclone v1.60.1-DEV\n", 160001},
        {"some banner\nrclone v2.0.10", 200010},
        {"rclone v*", std::nullopt},
        {"rclone v1.63", std::nullopt},
        {"rclone v1.63.*", std::nullopt},
        {"rclone v99999999999999999999.0.0", std::nullopt},
        {"rclone version unknown", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(rcloneVersionNumber(QString::fromUtf8(c.output)), c.number) << c.output;
    // This is 1.63.0, so 1.62.1 at 162001 falls below the minimum and the 1.65.0 beta at 165000 is
    // above it.
    EXPECT_EQ(minimumRcloneVersion, 163000);
}

TEST(DriveMountPlanTest, ObscuredPasswordsAreRevealedByRclone)
{
    // A single byte, a text with spaces, and 46 bytes that start with a zero byte and are not
    // valid text: code that handled the password as a C string or as UTF-8 would lose the last
    // one.
    const QList<QByteArray> passwords{QByteArray("a"), QByteArray("correct horse battery staple"),
                                      QByteArray::fromHex("00ff10fe7f80") + QByteArray(40, '\x01')};
    for (const QByteArray& password : passwords) {
        const QString obscured = obscureRclonePassword(password);
        // The obscured form is URL-safe base64 without padding, so none of these three characters
        // may occur.
        EXPECT_FALSE(obscured.contains(QLatin1Char('='))) << obscured.toStdString();
        EXPECT_FALSE(obscured.contains(QLatin1Char('+')) || obscured.contains(QLatin1Char('/')));
        EXPECT_NE(obscured, obscureRclonePassword(password)); // a fresh IV each time
        // "--": a fresh IV may make the text start with "-", which rclone would read as a flag.
        const auto revealed = test::runProcess(QStringLiteral("/usr/bin/rclone"),
                                               {QStringLiteral("--config"), QStringLiteral("/dev/null"),
                                                QStringLiteral("reveal"), QStringLiteral("--"), obscured});
        ASSERT_EQ(revealed.exitCode, 0) << revealed.err.toStdString();
        // Compared as bytes; rclone ends the revealed password with a newline.
        EXPECT_EQ(revealed.out, password + "\n");
    }
}

TEST(DriveMountPlanTest, RemotesGoToTheEnvironmentNeverToTheCommandLine)
{
    StorageProfile managed = test::mountProfile(true);
    managed.managedUserId = QStringLiteral("3f2a-91bc-Ab");
    // The last three columns are read only when crypt is true, so their empty strings in the plain
    // case are not expectations. "<absent>" is the marker settingOf returns: with names left
    // unencrypted, no filename encoding is set.
    const struct {
        const char* name;
        StorageProfile profile;
        bool crypt;
        const char* filenameEncryption;
        const char* directoryEncryption;
        const char* encoding;
    } cases[] = {
        {"plain", test::mountProfile(false), false, "", "", ""},
        {"names encrypted", test::mountProfile(true, true), true, "standard", "true", "base64"},
        {"contents only", test::mountProfile(true, false), true, "off", "false", "<absent>"},
        {"managed id with dashes", managed, true, "standard", "true", "base64"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const RcloneMountPlan plan = rcloneMountPlan(c.profile);
        const QString s3 = "tessary_auto_" + profileShortIdWithoutKey(c.profile);
        EXPECT_EQ(plan.s3Remote, s3);
        // rclone reads a remote's options from RCLONE_CONFIG_, the remote's name and the option's
        // name, all in upper case.
        const QString prefix = "RCLONE_CONFIG_" + s3.toUpper() + "_";
        EXPECT_EQ(settingOf(plan, prefix + "TYPE"), "s3");
        EXPECT_EQ(settingOf(plan, prefix + "PROVIDER"), "Other");
        EXPECT_EQ(settingOf(plan, prefix + "ACCESS_KEY_ID"), "AKIDEXAMPLE");
        EXPECT_EQ(settingOf(plan, prefix + "SECRET_ACCESS_KEY"), c.profile.applicationKey);
        EXPECT_EQ(settingOf(plan, prefix + "ENDPOINT"), "s3.eu-central-1.example.com");
        EXPECT_EQ(settingOf(plan, prefix + "REGION"), "eu-central-1");

        // The space shows that the mount point stays one argument and is not split or quoted.
        const QString mountPoint = "/home/ann lee/TessaryMount";
        const QStringList arguments = plan.mountArguments(mountPoint, true);
        if (c.crypt) {
            // The two remotes take their ids from different functions: the S3 name uses the id
            // without the key, the crypt name the full one.
            const QString crypt = "tessary_crypt_auto_" + profileShortId(c.profile);
            // Stops the case here on a mismatch, since the settings below are looked up by this
            // name.
            ASSERT_EQ(plan.cryptRemote, crypt);
            EXPECT_EQ(plan.source, crypt + ":");
            const QString cryptPrefix = "RCLONE_CONFIG_" + crypt.toUpper() + "_";
            EXPECT_EQ(settingOf(plan, cryptPrefix + "TYPE"), "crypt");
            // The crypt remote wraps the S3 remote at the bucket, so the mount goes through crypt
            // to S3 and needs no bucket in plan.source.
            EXPECT_EQ(settingOf(plan, cryptPrefix + "REMOTE"), s3 + ":photos");
            EXPECT_EQ(settingOf(plan, cryptPrefix + "FILENAME_ENCRYPTION"), c.filenameEncryption);
            EXPECT_EQ(settingOf(plan, cryptPrefix + "DIRECTORY_NAME_ENCRYPTION"), c.directoryEncryption);
            EXPECT_EQ(settingOf(plan, cryptPrefix + "SUFFIX"), "none");
            EXPECT_EQ(settingOf(plan, cryptPrefix + "FILENAME_ENCODING"), c.encoding);
            const QString password = settingOf(plan, cryptPrefix + "PASSWORD");
            EXPECT_FALSE(arguments.join(' ').contains(password));
            // Without a second password rclone uses its built-in salt, so setting one would change
            // the derived keys and the encrypted names.
            EXPECT_EQ(settingOf(plan, cryptPrefix + "PASSWORD2"), "<absent>");
        } else {
            EXPECT_FALSE(plan.cryptRemote);
            EXPECT_EQ(plan.source, s3 + ":photos");
        }
        // The "--" ends the flags, so neither the source nor the mount point can be taken for one.
        EXPECT_EQ(arguments, (QStringList{"mount", "--daemon", "--vfs-cache-mode", "writes", "--", plan.source,
                                          mountPoint}));
        // The flag passed to mountArguments changes nothing but the presence of "--daemon".
        EXPECT_EQ(plan.mountArguments(mountPoint, false),
                  (QStringList{"mount", "--vfs-cache-mode", "writes", "--", plan.source, mountPoint}));
        for (const QString& argument : arguments) {
            EXPECT_FALSE(argument.contains(c.profile.applicationKey));
            EXPECT_FALSE(argument.contains("AKIDEXAMPLE"));
        }
    }
    // Letters are upper-cased and dashes kept, so an id with dashes still yields the variable
    // rclone looks up.
    EXPECT_EQ(rcloneConfigVariable("tessary_crypt_auto_3f2a-91bc-Ab", "password"),
              "RCLONE_CONFIG_TESSARY_CRYPT_AUTO_3F2A-91BC-AB_PASSWORD");
}

TEST(DriveMountPlanTest, BadProfilesAreRefusedClearly)
{
    StorageProfile odd = test::mountProfile(true);
    // The id becomes part of a remote name, where ":" would end the name and "/" is not allowed,
    // so the plan is refused.
    odd.managedUserId = QStringLiteral("user:1/x");
    EXPECT_THROW(rcloneMountPlan(odd), RcloneRemoteNameError);
    StorageProfile badKey = test::mountProfile(true);
    badKey.encryptionKey = SecretBytes("not base64 !");
    EXPECT_THROW(rcloneMountPlan(badKey), std::invalid_argument);

    StorageProfile plainHttp = test::mountProfile(false);
    plainHttp.endpoint = QStringLiteral("192.168.1.10:9000");
    plainHttp.useSSL = false;
    EXPECT_EQ(rcloneEndpoint(plainHttp), "http://192.168.1.10:9000");
    plainHttp.endpoint = QStringLiteral("http://192.168.1.10:9000");
    EXPECT_EQ(rcloneEndpoint(plainHttp), "http://192.168.1.10:9000");
}

// rclone itself, configured only by the environment we build, reads and writes the bucket the way
// the app does: the crypt remote names objects as the app's own filename cipher does.
TEST(DriveMountPlanTest, RcloneReachesTheBucketThroughTheBuiltEnvironment)
{
    const auto peer = test::S3Peer::get();
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        StorageProfile profile = peer.profile(peer.freshBucket());
        profile.endpoint = peer.host + ":" + QString::number(peer.port);
        if (encrypted) {
            // The rclone key is derived from this key's stored base64 text, so the master key must
            // be set first, and both before the plan is built.
            profile.encryptionKey = SecretBytes(SecureRandom::bytes(32).toBase64());
            profile.filepathEncryptionEnabled = true;
            profile.rcloneDerivedKey = deriveRcloneKeyFromMasterKey(profile.encryptionKey->bytes());
        }
        const RcloneMountPlan plan = rcloneMountPlan(profile);

        // A crypt source ends in ":" and takes the path directly, while a plain one ends in the
        // bucket name and needs a "/" before it. rcat stores what it reads from standard input.
        const auto written = rclone(plan, {"rcat", plan.source + (encrypted ? "" : "/") + "docs/note.txt"}, "hello");
        ASSERT_EQ(written.exitCode, 0) << written.err.toStdString();
        // Lists through the S3 remote even when encrypted, so the output shows the object names as
        // stored in the bucket, not the names crypt decodes.
        const auto listed = rclone(plan, {"lsf", "-R", "--files-only", plan.s3Remote + ":" + profile.bucketName});
        ASSERT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        // For the plain profile the expected name is the path itself; for the encrypted one,
        // rclone and the app must arrive at the same encrypted name.
        EXPECT_EQ(QString::fromUtf8(listed.out).trimmed(), encryptRemotePath("docs/note.txt", profile));
        const auto read = rclone(plan, {"cat", plan.source + (encrypted ? "" : "/") + "docs/note.txt"});
        EXPECT_EQ(read.out, "hello");
    }
}
