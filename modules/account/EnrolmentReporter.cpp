#include "account/EnrolmentReporter.h"

#include "account/InstallationId.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/Clock.h"
#include "platform/DeleteLater.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "storage/ProfileSession.h"
#include "storage/S3Transport.h"
#include "storage/SecureValues.h"

#include <QCoro/QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <cstdio>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessary {

namespace {

const QString markerPrefix = QStringLiteral("enrolment-");

// Report outcomes go to the console only, not to the app's log.
void printToConsole(const QString& line)
{
    std::fputs((maskSecrets(line) + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

// The address + "/feature", or none when the address is no http(s) address.
std::optional<QUrl> featureUrl(const QString& address)
{
    QUrl url(address, QUrl::StrictMode);
    const bool web = url.scheme() == QLatin1String("https") || url.scheme() == QLatin1String("http");
    if (!url.isValid() || !web || url.host().isEmpty() || url.hasQuery() || url.hasFragment())
        return std::nullopt;
    QString path = url.path();
    while (path.endsWith(u'/'))
        path.chop(1);
    url.setPath(path + QStringLiteral("/feature"));
    return url;
}

QCoro::Task<std::optional<QString>> readFeatureMarker(QString featureName)
{
    co_return co_await readSecureValue(markerPrefix + featureName);
}

QCoro::Task<> writeFeatureMarker(QString markerKey)
{
    co_await writeSecureValue(std::move(markerKey), QString::number(Clock::nowMs()));
}

} // namespace

EnrolmentOptions configureEnrolment()
{
    EnrolmentOptions options;
    options.address = qEnvironmentVariable("TESSARY_ENROLMENT_URL").trimmed();
    return options;
}

EnrolmentReporter::EnrolmentReporter(AppSettings& settings, EnrolmentOptions options)
    : settings_(settings), options_(std::move(options))
{
}

QCoro::Task<bool> EnrolmentReporter::report(QString feature, std::optional<StorageProfile> profile)
{
    if (!settings_.isLoaded() || !settings_.analyticsEnabled() || options_.address.isEmpty())
        co_return false;
    try {
        const std::optional<QUrl> url = featureUrl(options_.address);
        if (!url)
            throw std::invalid_argument("TESSARY_ENROLMENT_URL is not an http(s) address: " + options_.address.toStdString());
        const std::optional<UsageFeature> known = usageFeatureNamed(feature);
        if (!known)
            throw std::invalid_argument("not a feature name the endpoint knows");
        if (co_await readFeatureMarker(feature))
            co_return false;
        FeatureUsageReport body = co_await buildReport(*known, std::move(profile));
        const int status = co_await postFeatureUsage(*url, std::move(body));
        if (status != 200) {
            printToConsole(QStringLiteral("Feature usage report of %1 was not accepted (status %2)").arg(feature).arg(status));
            co_return false;
        }
        co_await writeFeatureMarker(markerPrefix + feature);
        co_return true;
    } catch (const std::exception& error) {
        printToConsole(QStringLiteral("Feature usage report of %1 failed: %2").arg(feature, QString::fromUtf8(error.what())));
    }
    co_return false;
}

QCoro::Task<FeatureUsageReport> EnrolmentReporter::buildReport(UsageFeature feature,
                                                               std::optional<StorageProfile> profile) const
{
    FeatureUsageReport body;
    // The profile first: without one no id is made or stored for a report that cannot be sent.
    body.accessKeyHash = profileKeyFingerprint(profile ? *profile : requireActiveProfile(), false);
    body.installationId = co_await getInstallationId();
    body.featureName = usageFeatureName(feature);
    body.platform = Platform::name();
    body.version = appVersion();
    co_return body;
}

QCoro::Task<int> EnrolmentReporter::postFeatureUsage(QUrl url, FeatureUsageReport body) const
{
    nlohmann::ordered_json json;
    json["installationId"] = body.installationId.toStdString();
    json["accessKeyHash"] = body.accessKeyHash.toStdString();
    json["featureName"] = body.featureName.toStdString();
    json["platform"] = body.platform.toStdString();
    json["version"] = body.version.toStdString();

    QNetworkRequest request(url);
    request.setRawHeader("Content-Type", "application/json; charset=UTF-8");
    request.setTransferTimeout(int(options_.timeout.count()));
    const DeleteLaterPtr<QNetworkReply> reply(
        co_await threadNetworkAccessManager().post(request, QByteArray::fromStdString(json.dump())));
    const QVariant status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    if (status.isValid())
        co_return status.toInt();
    // The transfer time-out is the only thing that cancels a report.
    if (reply->error() == QNetworkReply::OperationCanceledError)
        throw std::runtime_error(QStringLiteral("no answer within %1 ms").arg(options_.timeout.count()).toStdString());
    throw std::runtime_error(reply->errorString().toStdString());
}

} // namespace tessary
