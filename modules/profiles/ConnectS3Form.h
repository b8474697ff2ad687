#pragma once

#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QVariantMap>
#include <functional>
#include <memory>

namespace tessary {

class AppRoot;
class AppStateScope;
class ProfileActivationSteps;
class ProfileService;
class Router;
class Services;

// The state of the connect-S3 screen (S3LoginFormState): the field values, the messages under
// the fields, and the connect and bucket-picker flows. The screen is a thin QML view over it.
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
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)
    // The provider tree (the QML context's services); the form follows its ProfileService's busy
    // flag.
    Q_PROPERTY(QObject* services READ services WRITE setServices)

public:
    static constexpr int versioningTimeLimitMs = 5000;
    using StepsFactory = std::function<std::unique_ptr<ProfileActivationSteps>(ConnectS3Form&)>;

    explicit ConnectS3Form(QObject* parent = nullptr);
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
    QObject* services() const { return services_; }
    void setServices(QObject* services);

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

    // Tests: the limit of the versioning test, and the activation steps to use.
    void setVersioningTimeLimitMs(int ms) { versioningLimitMs_ = ms; }
    static void setStepsFactoryForTesting(StepsFactory factory);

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
    std::unique_ptr<ProfileActivationSteps> activationSteps();
    QCoro::Task<StorageProfile> testVersioning(StorageProfile profile);

    QHash<QString, QString> values_;
    QList<QPair<QString, QString>> formErrors_; // messages that validation put under a field
    QVariantMap shown_;
    bool termsAccepted_ = false;
    bool showSecret_ = false;
    bool submitting_ = false;
    int versioningLimitMs_ = versioningTimeLimitMs;
    QObject* services_ = nullptr;
    QPointer<ProfileService> profileService_;
};

} // namespace tessary
