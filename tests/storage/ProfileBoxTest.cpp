#include "platform/BoxStore.h"
#include "storage/ProfileBox.h"
#include "storage/StorageProfile.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

TEST(ProfileBox, EachProfileGetsItsOwnBoxNamedAfterItsStorageKey)
{
    QTemporaryDir directory;
    ASSERT_TRUE(directory.isValid());
    BoxStore::instance().init(directory.path());

    StorageProfile profile;
    profile.bucketName = QStringLiteral("photos");
    profile.keyId = QStringLiteral("AKIDEXAMPLE");
    profile.applicationKey = QStringLiteral("secret");
    profile.endpoint = QStringLiteral("s3.example.com");
    profile.useSSL = true;
    profile.port = 443;
    profile.host = QStringLiteral("s3.example.com");

    const QString name = QStringLiteral("transferQueueBox_") + profileStorageKey(profile);
    EXPECT_EQ(profileBoxName(QStringLiteral("transferQueueBox"), profile), name);
    EXPECT_THROW(profileBox(QStringLiteral("transferQueueBox"), profile), BoxError);
    Box& box = openProfileBox(QStringLiteral("transferQueueBox"), profile);
    EXPECT_EQ(box.name(), name);
    EXPECT_EQ(&profileBox(QStringLiteral("transferQueueBox"), profile), &box);
    box.put(QStringLiteral("transferQueueKey"), QStringLiteral("queued"));

    // Without SSL the profile is another store: its box starts empty.
    profile.useSSL = false;
    EXPECT_THROW(profileBox(QStringLiteral("transferQueueBox"), profile), BoxError);
    Box& other = openProfileBox(QStringLiteral("transferQueueBox"), profile);
    EXPECT_NE(other.name(), name);
    EXPECT_FALSE(other.get(QStringLiteral("transferQueueKey")).has_value());
    BoxStore::instance().closeAll();
}
