// Each place that reports a feature's use sends its exact name, once, at the moment it is used, and
// only then: the connect form, the profile switches, the encryption settings, the tray's drive
// mount and the storage usage tile. (The browser's drop and queue are in tests/browser.)
#include "browser/listing/DriveService.h"
#include "browser/listing/StorageUsageStats.h"
#include "core/Router.h"
#include "profiles/ConnectS3Form.h"
#include "profiles/EncryptionSettings.h"
#include "profiles/ProfileService.h"
#include "profiles/ProfileSettingSwitches.h"
#include "shell/DesktopTray.h"
#include "shell/DriveMount.h"
#include "shell/StorageUsageTileState.h"
#include "storage/ProfileStore.h"

#include "support/Async.h"
#include "support/MemoryAppEnvironment.h"
#include "support/RecordingUsageReporter.h"
#include "support/TestPeers.h"

#include <QAction>
#include <QMenu>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

class FeatureUsageSites : public ::testing::Test {
protected:
    // A fresh profile of the test bucket, active, with every switch unset, and the encryption
    // settings screen's state of it.
    void activateFreshProfile()
    {
        test::run(saveAndActivateProfile(env.session, peer.profile(bucket)));
        encryption = std::make_unique<EncryptionSettingsState>(env.session, usageReporter());
    }

    void startDriveMount()
    {
        for (QAction* action : tray.menu().actions())
            if (action->text() == QLatin1String("Start drive mount"))
                action->trigger();
    }

    std::function<FeatureUsageReporter&()> usageReporter()
    {
        return [this]() -> FeatureUsageReporter& { return reporter; };
    }

    static QProcessEnvironment noRclone()
    {
        QProcessEnvironment environment;
        environment.insert(QStringLiteral("HOME"), QStringLiteral("/nonexistent/home"));
        environment.insert(QStringLiteral("PATH"), QStringLiteral("/nonexistent"));
        return environment;
    }

    // The tray's menu reads the version when it is built.
    bool versionSet = (setAppVersion(QStringLiteral("3.1.0")), true);
    test::S3Peer peer = test::S3Peer::get();
    QString bucket = peer.freshBucket();
    test::MemoryAppEnvironment env;
    test::RecordingUsageReporter reporter;
    DriveService drive;
    StorageUsageStats stats{drive, env.session};
    StorageUsageTileState tile{env.session, stats, reporter};
    Router router;
    DriveMount mount{noRclone()};
    DesktopTray tray{usageReporter(), router, mount};
    std::unique_ptr<EncryptionSettingsState> encryption;
};

} // namespace

TEST_F(FeatureUsageSites, EachSiteReportsItsFeatureOnceWhenUsed)
{
    struct Case {
        const char* name;
        std::function<void()> arrange;
        std::function<void()> use;
        QStringList expected;
    };
    const auto nothing = [] {};
    const auto e2eeOn = [this] { test::run(encryption->enableE2eeWithExistingKey(QStringLiteral("AQ=="))); };
    const Case cases[] = {
        {"switching MD5 verification on", nothing,
         [this] { test::run(setMd5VerificationEnabled(env.session, reporter, true)); }, {"md5_verification"}},
        {"switching MD5 verification off", nothing,
         [this] { test::run(setMd5VerificationEnabled(env.session, reporter, false)); }, {}},
        {"switching multipart upload on", nothing,
         [this] { test::run(setMultipartUploadEnabled(env.session, reporter, true)); }, {"multipart_upload"}},
        {"switching multipart upload off", nothing,
         [this] { test::run(setMultipartUploadEnabled(env.session, reporter, false)); }, {}},
        {"enabling encryption with a password", nothing,
         [this] { test::run(encryption->enableE2eeWithPassword(QStringLiteral("pass word"))); },
         {"rclone_e2e", "filepath_encryption"}},
        {"enabling encryption with an existing key", nothing, e2eeOn, {"rclone_e2e", "filepath_encryption"}},
        {"switching filename encryption on",
         [this, e2eeOn] {
             e2eeOn();
             test::run(encryption->changeFilenameEncryption(false));
         },
         [this] { test::run(encryption->changeFilenameEncryption(true)); }, {"filepath_encryption"}},
        {"switching filename encryption off", e2eeOn,
         [this] { test::run(encryption->changeFilenameEncryption(false)); }, {}},
        {"disabling encryption", e2eeOn, [this] { test::run(encryption->disableE2ee()); }, {}},
        {"starting the drive mount", nothing, [this] { startDriveMount(); }, {"filemount"}},
        {"fetching the storage usage", nothing, [this] { test::run(tile.refreshNow()); },
         {"storage_stats"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        activateFreshProfile();
        c.arrange();
        reporter.reports.clear();
        c.use();
        EXPECT_EQ(reporter.features(), c.expected);
        for (const auto& report : reporter.reports)
            EXPECT_FALSE(report.profile) << "reports the active profile";
    }
}

TEST_F(FeatureUsageSites, ListingBucketsReportsForTheKeyPairBeingSetUp)
{
    activateFreshProfile();
    ProfileService service;
    ConnectS3Form form(service, nullptr, usageReporter());
    form.setKeyId(QStringLiteral("AKIA-being-set-up"));
    form.setApplicationKey(peer.secretKey);
    form.setEndpoint(peer.endpoint);
    QStringList listed;
    QObject::connect(&form, &ConnectS3Form::bucketsLoaded, [&listed](const QStringList& names) { listed = names; });
    test::run(form.pickBucketFromEndpoint());

    EXPECT_TRUE(listed.contains(bucket));
    ASSERT_EQ(reporter.features(), QStringList{"bucket_listing"});
    ASSERT_TRUE(reporter.reports[0].profile);
    EXPECT_EQ(reporter.reports[0].profile->keyId, QStringLiteral("AKIA-being-set-up"));
    EXPECT_EQ(reporter.reports[0].profile->endpoint, peer.endpoint);
}
