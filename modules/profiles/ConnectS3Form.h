#pragma once

#include "profiles/ProfileActivationSteps.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tessary {

class FeatureUsageReporter;
class ProfileActivationSteps;
class ProfileService;

// The state of the connect-S3 screen (S3LoginFormState): the field values, the messages under
// the fields, and the connect and bucket-picker flows. The screen is a thin QML view over it;
// ProfilesScreens makes it.
class ConnectS3Form : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString keyId READ keyId WRITE setKeyId NOTIFY valuesChanged)
    Q_PROPERTY(QString applicationKey READ applicationKey WRITE setApplicationKey NOTIFY valuesChanged)
    Q_PROPERTY(QString bucketName READ bucketName WRITE setBucketName NOTIFY valuesChanged)
    Q_PROPERTY(QString endpoint READ endpoint WRITE setEndpoint NOTIFY valuesChanged)
    Q_PROPERTY(bool termsAccepted READ termsAccepted WRITE setTermsAccepted NOTIFY valuesChanged)
    Q_PROPERTY(bool showSecret MEMBER showSecret_ NOTIFY valuesChanged)
    // Field name -> message shown under it ("keyId", ..., "endpoint", "terms").
    Q_PROPERTY(QVariantMap fieldErrors READ fieldErrors NOTIFY errorsChanged)
    // A submit of this form runs, or the profile service is busy with an account form.
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    static constexpr int versioningTimeLimitMs = 5000;
    using UsageReporter = std::function<FeatureUsageReporter&()>;

    // The steps are built for each activation; the reporter is asked for at the first report.
    ConnectS3Form(ProfileService& service, ProfileActivationStepsFactory activationSteps, UsageReporter reporter,
                  QObject* parent = nullptr);
    ~ConnectS3Form() override;

    QString keyId() const { return values_.value(QStringLiteral("keyId")); }
    QString applicationKey() const { return values_.value(QStringLiteral("applicationKey")); }
    QString bucketName() const { return values_.value(QStringLiteral("bucketName")); }
    QString endpoint() const { return values_.value(QStringLiteral("endpoint")); }
    void setKeyId(const QString& text) { setValue(QStringLiteral("keyId"), text); }
    void setApplicationKey(const QString& text) { setValue(QStringLiteral("applicationKey"), text); }
    void setBucketName(const QString& text) { setValue(QStringLiteral("bucketName"), text); }
    void setEndpoint(const QString& text) { setValue(QStringLiteral("endpoint"), text); }
    bool termsAccepted() const { return termsAccepted_; }
    void setTermsAccepted(bool accepted);

    QVariantMap fieldErrors() const { return shown_; }
    bool busy() const;

    // The profile the form describes: white space removed from every field, bucket and endpoint
    // lower-cased, soft delete off, everything else absent.
    StorageProfile buildProfileFromForm() const;

    // Runs every field's validator and shows the messages; true when all pass.
    Q_INVOKABLE bool validate();
    Q_INVOKABLE void submit();
    Q_INVOKABLE void pickBucket();

    // The connect flow: validate, test the key pair, test versioning, activate (ends at "/").
    QCoro::Task<> submitS3Login();
    // The bucket picker: lists the key pair's buckets and offers them (bucketsLoaded).
    QCoro::Task<> pickBucketFromEndpoint();

    // Tests: the limit of the versioning test.
    void setVersioningTimeLimitMs(int ms) { versioningLimitMs_ = ms; }

Q_SIGNALS:
    void valuesChanged();
    void errorsChanged();
    void busyChanged();
    // The picker's choices, in reply order; the screen shows the "Select bucket" dialog.
    void bucketsLoaded(const QStringList& names);

private:
    void setValue(const QString& field, const QString& text);
    void clearError(const QString& field);
    void setSubmitting(bool submitting);
    QCoro::Task<StorageProfile> testVersioning(StorageProfile profile);

    QHash<QString, QString> values_;
    QList<QPair<QString, QString>> formErrors_; // messages that validation put under a field
    QVariantMap shown_;
    bool termsAccepted_ = false;
    bool showSecret_ = false;
    bool submitting_ = false;
    int versioningLimitMs_ = versioningTimeLimitMs;
    ProfileService& service_;
    ProfileActivationStepsFactory activationSteps_;
    UsageReporter reporter_;
};

} // namespace tessary
