#pragma once

#include <QNetworkAccessManager>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QCoro/QCoroTask>

namespace tessary {

// The crash-report client's options. An empty DSN switches the client off.
struct CrashReportOptions {
    QString dsn;
    double tracesSampleRate = 1.0;
};

// The options of this installation: the DSN comes from the environment variable
// TESSARY_CRASH_REPORT_DSN ("<scheme>://<public key>@<host>[:<port>]/<project>"); unset means off.
CrashReportOptions configureCrashReporting();

// Records the app's uncaught errors and sends them to the collector.
//
// Nothing is sent unless a DSN is configured AND the user's "Error reporting" switch
// (AppSettings::errorReportingEnabled) is known to be on: the switch promises that no report leaves
// the device, so errors before the settings are loaded are recorded locally only.
class CrashReporter {
public:
    explicit CrashReporter(CrashReportOptions options);

    const CrashReportOptions& options() const { return options_; }
    // Every error captured in this process ("<type>: <message>"), in order.
    const QStringList& recorded() const { return recorded_; }
    bool sendingAllowed() const;

    // Records the error and, when sending is allowed, posts it to the collector. Completes with
    // whether the collector accepted it; a failed send is logged, never thrown.
    QCoro::Task<bool> capture(QString type, QString message);

    // The reporter that receives the errors of started (not awaited) work; null until installed.
    static CrashReporter* installed();
    static void install(CrashReporter* reporter);

private:
    QUrl storeUrl() const;
    QByteArray authHeader() const;

    CrashReportOptions options_;
    QStringList recorded_;
    QNetworkAccessManager network_;
};

// Starts work without waiting for it; a failure is logged as "<what> failed: <error>" and captured
// by the installed crash reporter. Started work reports its own failures and never stops start-up.
void startReported(const QString& what, QCoro::Task<> task);

} // namespace tessary
