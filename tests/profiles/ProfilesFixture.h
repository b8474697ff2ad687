#pragma once

#include "core/Feedback.h"
#include "storage/StorageProfile.h"
#include "support/MemoryAppEnvironment.h"

#include <QList>
#include <QMetaObject>
#include <QString>
#include <gtest/gtest.h>

namespace tessary::test {

// What the profile code runs on in these tests: an in-memory keyring (test programs run side by
// side and would share the real one), in-memory preferences and the global app settings.
class ProfilesFixture : public ::testing::Test {
public:
    static StorageProfile ownKeyProfile(const QString& bucket, std::optional<qint64> lastUsed = std::nullopt);
    static StorageProfile managedProfile(const QString& userId, const QString& keyId = QStringLiteral("AKIA-managed"));

protected:
    MemoryAppEnvironment env;
    MemorySecureStorage& keyring = env.keyring;
    MemoryPreferences& preferences = env.preferences;
    AppSettings& settings = env.settings;
    ProfileSession& session = env.session;
};

inline StorageProfile ProfilesFixture::ownKeyProfile(const QString& bucket, std::optional<qint64> lastUsed)
{
    StorageProfile profile;
    profile.bucketName = bucket;
    profile.keyId = QStringLiteral("AKIA-") + bucket;
    profile.applicationKey = QStringLiteral("secret-") + bucket;
    profile.endpoint = QStringLiteral("s3.eu-west-1.example.com");
    profile.host = profile.endpoint;
    profile.port = 443;
    profile.useSSL = true;
    profile.lastUsed = lastUsed;
    return profile;
}

inline StorageProfile ProfilesFixture::managedProfile(const QString& userId, const QString& keyId)
{
    StorageProfile profile = ownKeyProfile(QStringLiteral("managed-") + userId);
    profile.keyId = keyId;
    profile.managedUserId = userId;
    profile.managedUserEmail = userId + QStringLiteral("@example.com");
    return profile;
}

// The snack messages and toasts shown, with their action labels and ids.
struct FeedbackRecorder {
    struct Shown {
        QString text;
        QString actionLabel;
        int actionId = 0;
    };
    QList<Shown> shown;
    QMetaObject::Connection connection = QObject::connect(
        &Feedback::instance(), &Feedback::snackRequested,
        [this](const QString& text, const QVariant&, int, const QString& label, int id) {
            shown.append({text, label, id});
        });
    ~FeedbackRecorder() { QObject::disconnect(connection); }

    QStringList texts() const
    {
        QStringList texts;
        for (const Shown& s : shown)
            texts.append(s.text);
        return texts;
    }
};

} // namespace tessary::test
