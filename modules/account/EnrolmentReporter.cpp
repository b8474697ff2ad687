/*
 * Tells an HTTP endpoint that a feature was used and remembers each accepted report, so that later
 * uses stay silent. The method report runs the steps in order: the off conditions, the address and
 * name checks, the marker lookup, buildReport, postFeatureUsage and last the marker. A standard
 * exception from a step after the off conditions ends in its catch block as a console line and
 * false.
 */
#include "account/EnrolmentReporter.h"

#include "account/InstallationId.h"
#include "account/JsonHttpClient.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/Clock.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "storage/ProfileSession.h"
#include "storage/SecureValues.h"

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
    // Masked first, as error texts may quote values such as the configured address.
    std::fputs((maskSecrets(line) + u'\n').toLocal8Bit().constData(), stdout);
    std::fflush(stdout);
}

QCoro::Task<std::optional<QString>> readFeatureMarker(QString featureName)
{
    co_return co_await readSecureValue(markerPrefix + featureName);
}

// Takes the finished key, unlike readFeatureMarker, which adds the prefix itself.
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
    // Being switched off is no failure, so this returns without a console line. Settings not yet
    // loaded count as off.
    if (!settings_.isLoaded() || !settings_.analyticsEnabled() || options_.address.isEmpty())
        co_return false;
    try {
        const std::optional<QUrl> url = serviceUrl(options_.address, QStringLiteral("/feature"));
        if (!url)
            throw std::invalid_argument("TESSARY_ENROLMENT_URL is not an http(s) address: " + options_.address.toStdString());
        const std::optional<UsageFeature> known = usageFeatureNamed(feature);
        if (!known)
            throw std::invalid_argument("not a feature name the endpoint knows");
        // Any stored value counts, since only its presence is tested. If the read throws, the
        // catch block is reached before anything is posted.
        if (co_await readFeatureMarker(feature))
            co_return false;
        FeatureUsageReport body = co_await buildReport(*known, std::move(profile));
        const int status = co_await postFeatureUsage(*url, std::move(body));
        if (status != 200) {
            printToConsole(QStringLiteral("Feature usage report of %1 was not accepted (status %2)").arg(feature).arg(status));
            co_return false;
        }
        // Written only after status 200, so a refused or unanswered report is tried again at the
        // next use. If this write throws, the call completes with false although the endpoint has
        // accepted the report.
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
    JsonHttpLimits limits;
    limits.timeout = options_.timeout;
    const JsonHttpClient http(limits);
    // Only the status is handed on. The client lives in this coroutine's frame, so it stays alive
    // until the reply is in.
    co_return (co_await http.send("POST", std::move(request), QByteArray::fromStdString(json.dump()))).status;
}

} // namespace tessary
