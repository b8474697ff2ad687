/*
 * Keeps the errors of started work and posts them to a Sentry-style collector when that is
 * allowed. startReported wraps a task in runReported, which logs a failure and hands it to the
 * installed reporter's capture. There the message is masked and recorded first, then
 * sendingAllowed decides whether an event goes to storeUrl with authHeader. Until a reporter is
 * installed, failures reach the log only.
 */
#include "core/CrashReporter.h"

#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "platform/DeleteLater.h"
#include "platform/Logger.h"
#include "platform/ProcessSlot.h"
#include "platform/SecretMask.h"
#include "platform/SecureRandom.h"

#include <QCoro/QCoroNetworkReply>
#include <QDateTime>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <nlohmann/json.hpp>

namespace tessary {

namespace {

ProcessSlot<CrashReporter> installedSlot("crashReporter");

} // namespace

CrashReportOptions configureCrashReporting()
{
    CrashReportOptions options;
    options.dsn = qEnvironmentVariable("TESSARY_CRASH_REPORT_DSN").trimmed();
    options.tracesSampleRate = 1.0;
    return options;
}

CrashReporter::CrashReporter(CrashReportOptions options) : options_(std::move(options)) {}

CrashReporter* CrashReporter::installed()
{
    return installedSlot.pointer();
}

void CrashReporter::install(CrashReporter* reporter)
{
    installedSlot.set(reporter);
}

// Asked anew by each capture rather than remembered, so it follows the settings as they load or
// change. A DSN that storeUrl cannot use counts as switched off.
bool CrashReporter::sendingAllowed() const
{
    if (options_.dsn.isEmpty() || !storeUrl().isValid())
        return false;
    try {
        const AppSettings& settings = appSettings();
        return settings.isLoaded() && settings.errorReportingEnabled();
    } catch (const std::logic_error&) {
        return false; // settings not there yet: the user's choice is unknown
    }
}

// The last path segment of the DSN is the project: "/42" becomes "/api/42/store/". A missing key
// or project gives an invalid URL, which sendingAllowed tests for. A DSN without a port reports
// -1, which setPort takes as "none". The key stays out of the URL and travels in authHeader.
QUrl CrashReporter::storeUrl() const
{
    const QUrl dsn(options_.dsn);
    const QString project = dsn.path().section(QLatin1Char('/'), -1);
    if (!dsn.isValid() || dsn.userName().isEmpty() || project.isEmpty())
        return {};
    QUrl url;
    url.setScheme(dsn.scheme());
    url.setHost(dsn.host());
    url.setPort(dsn.port());
    url.setPath(QStringLiteral("/api/%1/store/").arg(project));
    return url;
}

QByteArray CrashReporter::authHeader() const
{
    return "Sentry sentry_version=7, sentry_client=tessary/" + QByteArray(TESSARY_VERSION)
        + ", sentry_key=" + QUrl(options_.dsn).userName().toUtf8();
}

QCoro::Task<bool> CrashReporter::capture(QString type, QString message)
{
    // Error texts must not carry secrets; mask what a URL or header could leak before keeping it.
    message = maskSecrets(message);
    recorded_.append(type + QStringLiteral(": ") + message);
    if (!sendingAllowed())
        co_return false;

    nlohmann::ordered_json event;
    event["event_id"] = SecureRandom::bytes(16).toHex().toStdString();
    event["timestamp"] = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString();
    event["platform"] = "native";
    event["level"] = "error";
    event["release"] = std::string("tessary@") + TESSARY_VERSION;
    // The outermost braces are the array's element list, so "values" holds a single object with
    // "type" and "value".
    event["exception"]["values"] = nlohmann::ordered_json::array(
        {{{"type", type.toStdString()}, {"value", message.toStdString()}}});

    QNetworkRequest request(storeUrl());
    request.setHeader(QNetworkRequest::ContentTypeHeader, QByteArrayLiteral("application/json"));
    request.setRawHeader("X-Sentry-Auth", authHeader());
    request.setTransferTimeout(10000);
    const DeleteLaterPtr<QNetworkReply> reply(
        co_await network_.post(request, QByteArray::fromStdString(event.dump())));
    // Without an HTTP answer the attribute is empty and toInt gives 0, so "status 0" in the log
    // means that no response arrived.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        instanceLogger().warning(QStringLiteral("Crash report not accepted (status %1)").arg(status));
        co_return false;
    }
    co_return true;
}

namespace {

// Takes what by value: startReported does not wait, so the caller's string may be gone when the
// task fails.
QCoro::Task<> runReported(QString what, QCoro::Task<> task)
{
    // Carries the text out of the handler, because C++ forbids co_await inside a catch block and
    // capture has to be awaited.
    QString message;
    try {
        co_await std::move(task);
        co_return;
    } catch (const std::exception& error) {
        message = QString::fromUtf8(error.what());
    }
    instanceLogger().warning(what + QStringLiteral(" failed: ") + message);
    if (CrashReporter* reporter = CrashReporter::installed())
        co_await reporter->capture(what, message);
}

} // namespace

void startReported(const QString& what, QCoro::Task<> task)
{
    // The returned task is dropped on purpose: it runs on by itself and handles its own failure.
    runReported(what, std::move(task));
}

} // namespace tessary
