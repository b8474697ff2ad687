#include "core/ReleaseCheck.h"

#include "core/AboutPage.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/CrashReporter.h"
#include "platform/BoxStore.h"
#include "platform/DeleteLater.h"
#include "platform/Platform.h"

#include <QCoroNetworkReply>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QTimer>
#include <QVariantMap>
#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace tessary {

qint64 versionNumber(const QString& version)
{
    const QStringList parts = version.split(QLatin1Char('.'));
    QList<qint64> numbers;
    for (const QString& text : parts) {
        // Surrounding white space is allowed (a reply body often ends in a line break).
        const QString part = text.trimmed();
        const bool digitsOnly = !part.isEmpty() && std::all_of(part.begin(), part.end(), [](QChar c) {
            return c >= u'0' && c <= u'9';
        });
        bool ok = false;
        const qint64 number = part.toLongLong(&ok, 10);
        if (!ok || !digitsOnly)
            throw std::invalid_argument("Not a version number: " + version.toStdString());
        numbers.append(number);
    }
    if (numbers.size() < 3)
        throw std::invalid_argument("Not a version number: " + version.toStdString());
    return numbers[0] * 100000 + numbers[1] * 1000 + numbers[2];
}

ReleaseCheck& ReleaseCheck::instance()
{
    static ReleaseCheck* check = [] {
        auto* created = new ReleaseCheck;
        created->setBaseUrl(QUrl(appLinks::releaseHost));
        return created;
    }();
    return *check;
}

QUrl ReleaseCheck::releaseVersionUri(const QUrlQuery& query) const
{
    QUrl url = baseUrl_;
    url.setPath(QStringLiteral("/api/version"));
    url.setQuery(query);
    return url;
}

void ReleaseCheck::schedule()
{
    AppSettings* found = nullptr;
    try {
        found = &appSettings();
        // One check at a time: the listing asks on every build, and a check that fails leaves
        // releaseCheckDone unset until the next one.
        if (!found->versionCheckEnabled() || found->releaseCheckDone || checkInFlight_)
            return;
    } catch (const std::logic_error&) {
        return; // settings not loaded yet: the next build asks again
    }
    AppSettings& settings = *found;
    checkInFlight_ = true;
    QTimer::singleShot(0, this, [this, &settings] {
        startReported(QStringLiteral("Release check"), runCheck(settings));
    });
}

QCoro::Task<> ReleaseCheck::runCheck(AppSettings& settings)
{
    co_await checkLatestRelease(settings);
    checkInFlight_ = false;
}

QCoro::Task<> ReleaseCheck::checkLatestRelease(AppSettings& settings)
{
    try {
        co_await fetchAndCompare(settings);
    } catch (const std::exception&) {
        std::printf("Error getting latest release version\n");
        std::fflush(stdout);
    }
}

QCoro::Task<> ReleaseCheck::fetchAndCompare(AppSettings& settings)
{
    Box& box = BoxStore::instance().box(releaseInfoBox);
    const QString current = appVersion().section(QLatin1Char('+'), 0, 0);
    const std::optional<QVariant> acknowledged = box.get(lastAcknowledgedVersionKey);

    QUrlQuery query;
    query.addQueryItem(QStringLiteral("platform"), Platform::name());
    QNetworkRequest request(releaseVersionUri(query));
    // Without a limit a silent server would keep the check pending for the whole run.
    request.setTransferTimeout(timeoutMs_);
    const DeleteLaterPtr<QNetworkReply> reply(co_await network_.get(request));
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (reply->error() != QNetworkReply::NoError && status == 0)
        throw std::runtime_error(reply->errorString().toStdString());
    if (status != 200)
        co_return; // asked again at the next trigger
    settings.releaseCheckDone = true;
    const QString latest = QString::fromUtf8(reply->readAll());
    const qint64 latestNumber = versionNumber(latest); // an empty reply fails here: no retry this run
    qint64 baseline = versionNumber(current);
    if (acknowledged)
        baseline = std::max(baseline, versionNumber(acknowledged->toString()));
    if (!latest.isEmpty() && baseline < latestNumber)
        showNewVersionDialog(current, latest);
}

QFuture<void> ReleaseCheck::showNewVersionDialog(const QString& current, const QString& latest)
{
    if (promise_)
        return future_;
    current_ = current;
    latest_ = latest;
    promise_.emplace();
    future_ = promise_->future();
    promise_->start();
    ++burst_;
    Q_EMIT noticeChanged();
    return future_;
}

QString ReleaseCheck::message() const
{
    return QStringLiteral("You're currently running v") + current_ + QStringLiteral(", however there is a new version v")
        + latest_
        + QStringLiteral(" available.\n\nWe recommend that you update Tessary at your earliest convenience.\n\n"
                         "Please visit changelog for more information.");
}

QVariantList ReleaseCheck::buttons() const
{
    const auto button = [](const QString& label, const QString& action) {
        return QVariantMap{{QStringLiteral("label"), label}, {QStringLiteral("action"), action}};
    };
    QVariantList list;
    if (Platform::updatesFromDownloadPage())
        list.append(button(QStringLiteral("Get new version"), QStringLiteral("download")));
    else if (Platform::appStore() == AppStore::apple)
        list.append(button(QStringLiteral("App store"), QStringLiteral("store")));
    else if (Platform::appStore() == AppStore::googlePlay)
        list.append(button(QStringLiteral("Google Play"), QStringLiteral("store")));
    else
        list.append(button(QStringLiteral("Visit website"), QStringLiteral("website")));
    list.append(button(QStringLiteral("Changelog"), QStringLiteral("changelog")));
    list.append(button(QStringLiteral("Acknowledge"), QStringLiteral("acknowledge")));
    return list;
}

void ReleaseCheck::runAction(const QString& action)
{
    if (action == QLatin1String("download"))
        openDesktopDownloadAndAcknowledge();
    else if (action == QLatin1String("store"))
        openStoreReviewPage();
    else if (action == QLatin1String("website"))
        openWebsiteAndAcknowledge();
    else if (action == QLatin1String("changelog"))
        openChangelogPage();
    else if (action == QLatin1String("acknowledge"))
        acknowledgeRelease();
}

void ReleaseCheck::storeAcknowledged()
{
    BoxStore::instance().box(releaseInfoBox).put(lastAcknowledgedVersionKey, latest_);
}

void ReleaseCheck::acknowledgeRelease()
{
    storeAcknowledged();
    closeNewVersionNotice();
}

void ReleaseCheck::openAndAcknowledge(const QUrl& page)
{
    if (!openExternalUrl(page))
        return; // the notice stays
    storeAcknowledged();
    closeNewVersionNotice();
}

void ReleaseCheck::openDesktopDownloadAndAcknowledge()
{
    openAndAcknowledge(websitePage(QStringLiteral("/desktop")));
}

void ReleaseCheck::openWebsiteAndAcknowledge()
{
    openAndAcknowledge(websitePage(QString()));
}

void ReleaseCheck::openChangelogPage()
{
    openExternalUrl(websitePage(QStringLiteral("/changelog")));
}

void ReleaseCheck::openStoreReviewPage()
{
    const QUrl store = Platform::appStore() == AppStore::apple
        ? QUrl(QStringLiteral("https://apps.apple.com/app/id0000000000?action=write-review"))
        : QUrl(QStringLiteral("https://play.google.com/store/apps/details?id=app.tessary&showAllReviews=true"));
    openExternalUrl(store);
}

void ReleaseCheck::closeNewVersionNotice()
{
    if (!promise_)
        return;
    std::optional<QPromise<void>> finished = std::move(promise_);
    promise_.reset();
    finished->finish();
    Q_EMIT noticeChanged();
}

} // namespace tessary
