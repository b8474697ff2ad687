/*
 * Builds and parses the location of the transfers screen, and opens the screen from snackbar
 * actions or a timer. The tab travels as its enum number in one query parameter, so the function
 * that writes the location and the one that reads it depend on the same key and numbering. The
 * router is looked up when the screen is opened, not when a snackbar is shown.
 */
#include "transfers/TransfersNavigation.h"

#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "platform/Platform.h"

#include <QTimer>
#include <QUrl>
#include <QUrlQuery>

namespace tessary {

namespace {

const QString tabQueryKey = QStringLiteral("tab");

} // namespace

QString transfersScreenLocation(TransfersTab tab)
{
    return QStringLiteral("/transfers?%1=%2").arg(tabQueryKey).arg(static_cast<int>(tab));
}

TransfersTab transfersTabOfLocation(const QString& location)
{
    const QUrlQuery query(QUrl(location).query());
    bool ok = false;
    const int index = query.queryItemValue(tabQueryKey).toInt(&ok);
    // The range check keeps the cast below inside the enum: "?tab=2" gives done, while "?tab=7",
    // "?tab=x" and a location without a tab give running. A tab added after failed is refused
    // until the upper bound names it.
    if (!ok || index < static_cast<int>(TransfersTab::waiting) || index > static_cast<int>(TransfersTab::failed))
        return TransfersTab::running;
    return static_cast<TransfersTab>(index);
}

void openTransfersScreen(TransfersTab initialTab)
{
    Router* router = ActiveRouter::instance().router();
    if (!router) {
        // Only before the root view exists (or after it is gone): nothing to show the screen in.
        instanceLogger().warning(QStringLiteral("The transfers screen cannot open without the root navigator"));
        return;
    }
    router->push(transfersScreenLocation(initialTab));
}

void showQueuedForUploadSnackbar(int count)
{
    if (Platform::showsTransfersWhenQueued()) {
        // The active router object is the timer's context, so the call is dropped if that object
        // is destroyed within the second.
        QTimer::singleShot(1000, &ActiveRouter::instance(), [] { openTransfersScreen(TransfersTab::running); });
        return;
    }
    SnackOptions options;
    options.action = SnackAction{translate(QStringLiteral("View")), [] { openTransfersScreen(TransfersTab::running); }};
    showSnackMessage(translate(QStringLiteral("Queued :count item(s) for upload."),
                               {{QStringLiteral("count"), QString::number(count)}}),
                     options);
}

void showUploadsFinishedSnackbar()
{
    SnackOptions options;
    options.action = SnackAction{QStringLiteral("View"), [] { openTransfersScreen(TransfersTab::done); }};
    showSnackMessage(QStringLiteral("Uploads have finished"), options);
}

void showDownloadForbiddenSnackbar(bool managedProfile)
{
    if (!rootScaffoldMessengerKey().current())
        return;
    SnackOptions options;
    options.durationMs = 4000;
    showSnackMessage(managedProfile ? QStringLiteral("API quota exceeded. Limit will reset at 00:00 UTC.")
                                    : QStringLiteral("HTTP 403 Forbidden"),
                     options);
}

} // namespace tessary
