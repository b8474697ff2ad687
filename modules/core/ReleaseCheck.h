#pragma once

#include <QCoro/QCoroTask>
#include <QFuture>
#include <QNetworkAccessManager>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <QUrlQuery>
#include <QVariantList>
#include <optional>

namespace tessary {

class AppSettings;

inline const QString releaseInfoBox = QStringLiteral("releaseInfoBox");
inline const QString lastAcknowledgedVersionKey = QStringLiteral("lastAcknowledgedVersionKey");

// a.b.c -> a * 100000 + b * 1000 + c. Every part must be a decimal number and there must be at
// least three; otherwise std::invalid_argument.
qint64 versionNumber(const QString& version);

// Asks the release service once per run for the newest version and shows the new-version notice
// when it is newer than the running version and the last acknowledged one. The QML notice
// (qrc:/qml/core/about/ReleaseNotice.qml) shows the state of instance().
class ReleaseCheck : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool showing READ showing NOTIFY noticeChanged)
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString message READ message NOTIFY noticeChanged)
    Q_PROPERTY(QVariantList buttons READ buttons NOTIFY noticeChanged)
    // Counts the notices shown; the particle burst restarts on each.
    Q_PROPERTY(int burst READ burst NOTIFY noticeChanged)

public:
    static constexpr int defaultTimeoutMs = 15000;

    static ReleaseCheck& instance();

    // The release service (scheme, host, optional port); tests point it at a loopback stand-in.
    void setBaseUrl(const QUrl& url) { baseUrl_ = url; }
    void setTimeoutMs(int ms) { timeoutMs_ = ms; }
    // releaseVersionUri: the base URL with the path "/api/version" and the query.
    QUrl releaseVersionUri(const QUrlQuery& query) const;

    // scheduleReleaseCheck: when the version check is on, no check has succeeded in this run
    // and none is under way, runs checkLatestRelease after the current frame.
    Q_INVOKABLE void schedule();
    // Never fails: errors end in the printed line "Error getting latest release version".
    QCoro::Task<> checkLatestRelease(AppSettings& settings);

    // Shows the notice, or returns the showing notice's completion.
    QFuture<void> showNewVersionDialog(const QString& current, const QString& latest);

    bool showing() const { return promise_.has_value(); }
    QString title() const { return QStringLiteral("🎉 New version"); }
    QString message() const;
    // [{label, action}] in order; action is one of "download", "store", "website", "changelog",
    // "acknowledge".
    QVariantList buttons() const;
    int burst() const { return burst_; }

    Q_INVOKABLE void runAction(const QString& action);
    void acknowledgeRelease();
    void openDesktopDownloadAndAcknowledge();
    void openWebsiteAndAcknowledge();
    void openChangelogPage();
    void openStoreReviewPage();
    void closeNewVersionNotice();

Q_SIGNALS:
    void noticeChanged();

private:
    QCoro::Task<> fetchAndCompare(AppSettings& settings);
    // checkLatestRelease, then the next schedule may start another.
    QCoro::Task<> runCheck(AppSettings& settings);
    void openAndAcknowledge(const QUrl& page);
    void storeAcknowledged();

    QUrl baseUrl_;
    int timeoutMs_ = defaultTimeoutMs;
    QNetworkAccessManager network_;
    std::optional<QPromise<void>> promise_;
    QFuture<void> future_;
    QString current_;
    QString latest_;
    int burst_ = 0;
    bool checkInFlight_ = false;
};

} // namespace tessary
