#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/BoxStore.h"
#include "storage/ProfileBox.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

TEST(ProfileBox, EachProfileGetsItsOwnBoxNamedAfterItsStorageKey)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    BoxStore::instance().init(directory.path());
    AppSettings settings;
    setAppSettings(&settings);

    StorageProfile profile;
    profile.bucketName = QStringLiteral("photos");
    profile.keyId = QStringLiteral("AKIDEXAMPLE");
    profile.applicationKey = QStringLiteral("secret");
    profile.endpoint = QStringLiteral("s3.example.com");
    profile.useSSL = true;
    profile.port = 443;
    profile.host = QStringLiteral("s3.example.com");
    settings.setActiveProfile(profile);

    const QString name = QStringLiteral("transferQueueBox_") + profileStorageKey(profile);
    EXPECT_EQ(profileBoxName(QStringLiteral("transferQueueBox")), name);
    EXPECT_THROW(profileBox(QStringLiteral("transferQueueBox")), BoxError);
    Box& box = openProfileBox(QStringLiteral("transferQueueBox"));
    EXPECT_EQ(box.name(), name);
    EXPECT_EQ(&profileBox(QStringLiteral("transferQueueBox")), &box);
    box.put(QStringLiteral("transferQueueKey"), QStringLiteral("queued"));

    // Without SSL the profile is another store: its box starts empty.
    profile.useSSL = false;
    settings.setActiveProfile(profile);
    EXPECT_THROW(profileBox(QStringLiteral("transferQueueBox")), BoxError);
    Box& other = openProfileBox(QStringLiteral("transferQueueBox"));
    EXPECT_NE(other.name(), name);
    EXPECT_FALSE(other.get(QStringLiteral("transferQueueKey")).has_value());

    settings.setActiveProfile(std::nullopt);
    EXPECT_THROW(openProfileBox(QStringLiteral("transferQueueBox")), NoActiveProfileError);
    BoxStore::instance().closeAll();
    setAppSettings(nullptr);
}
