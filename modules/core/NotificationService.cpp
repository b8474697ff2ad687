/*
 * Puts the platform's notification plugin behind a service that does nothing until init has
 * succeeded. init hands the plugin a tap handler; show and cancel then forward to the plugin, and
 * a tap's payload is turned into a route for pushRoute.
 */
#include "core/NotificationService.h"

#include "core/CrashReporter.h"
#include "core/NotificationRouting.h"
#include "core/ServicesNotAvailable.h"
#include "platform/Logger.h"
#include "platform/Platform.h"

#include <QRandomGenerator>

namespace tessary {

namespace {

// The co_return makes this a coroutine, so the exception is held in the task and not thrown at the
// caller.
QCoro::Task<> missingPlatformService()
{
    throw NotAvailableYetError(QStringLiteral("Mobile notifications"));
    co_return;
}

} // namespace

AndroidNotificationDetails androidNotificationDetails(std::optional<int> progress)
{
    AndroidNotificationDetails details;
    // Tests for presence, not value: a progress of 0 still shows an empty bar.
    if (progress) {
        details.showProgress = true;
        details.progress = *progress;
    }
    return details;
}

void NotificationService::init()
{
    if (!Platform::hasLocalNotifications())
        return;
    if (!plugin_) {
        // Reported, not thrown: start-up goes on, only without notifications.
        startReported(QStringLiteral("Initialising notifications"), missingPlatformService());
        return;
    }
    // The handler captures this, so the service must outlive the plugin's use of it.
    plugin_->initialize([this](const QString& payload) { onNotificationTap(payload); });
    initialised_ = true;
}

QCoro::Task<> NotificationService::show(QString title, std::optional<int> id, std::optional<QString> payload,
                                        std::optional<QString> body, std::optional<int> progress)
{
    if (!initialised_)
        co_return;
    // A random id may match one still on screen, which is then replaced; pass an id to update or
    // cancel later.
    const int notificationId = id.value_or(static_cast<int>(QRandomGenerator::global()->bounded(10000)));
    // The plugin takes body before payload, the reverse of this method's order.
    co_await plugin_->show(notificationId, std::move(title), std::move(body), std::move(payload),
                           androidNotificationDetails(progress));
}

QCoro::Task<> NotificationService::cancel(int id)
{
    if (!initialised_)
        co_return;
    co_await plugin_->cancel(id);
}

void NotificationService::onNotificationTap(const QString& payload)
{
    const auto route = notificationTapRoute(payload);
    if (!route)
        return; // not one of the app's notifications: stay where the app is
    // A tap arriving before pushRoute is set is logged and dropped, not kept for later.
    if (!pushRoute) {
        instanceLogger().warning(QStringLiteral("Notification tap before the navigator exists: ") + *route);
        return;
    }
    pushRoute(*route);
}

} // namespace tessary
