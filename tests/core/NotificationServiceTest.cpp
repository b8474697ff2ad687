/*
 * The tests cover the way out and back of a notification: the service passes a title, id and
 * details to a platform plugin, and a tap returns a payload that is turned into a route. A
 * recording plugin takes the system's place, and the platform is overridden so that both the
 * mobile and the desktop branch run on one machine. On mobile, `init` must come before taps, since
 * it hands the plugin its tap handler.
 */
#include "core/NotificationRouting.h"
#include "core/NotificationService.h"
#include "platform/Platform.h"

#include "support/Async.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Stands in for the Android/iOS notifications service, which does not exist on this platform.
struct RecordingPlugin : NotificationPlugin {
    // Kept so that a test can play the system's part and report a tap itself.
    std::function<void(const QString&)> onTap;
    int initializations = 0;
    struct Shown { int id; QString title; std::optional<QString> body; std::optional<QString> payload; AndroidNotificationDetails details; };
    std::vector<Shown> shown;
    std::vector<int> cancelled;

    void initialize(std::function<void(const QString&)> handler) override
    {
        ++initializations;
        onTap = std::move(handler);
    }
    QCoro::Task<> show(int id, QString title, std::optional<QString> body, std::optional<QString> payload,
                       AndroidNotificationDetails details) override
    {
        shown.push_back({id, title, body, payload, details});
        co_return;
    }
    QCoro::Task<> cancel(int id) override
    {
        cancelled.push_back(id);
        co_return;
    }
};

// Holds a platform override for one scope, so it is lifted even when a failed assertion returns
// early. The destructor resets the override instead of restoring a previous one, so two of these
// must not be nested.
struct PlatformPose {
    explicit PlatformPose(PlatformKind kind) { Platform::overrideForTesting(kind); }
    ~PlatformPose() { Platform::resetOverride(); }
};

} // namespace

TEST(NotificationService, tapPayloadsRouteOnlyTransferNotifications)
{
    EXPECT_EQ(notificationPayload(QString::fromLatin1(transferNotificationKind)), R"({"notifId":"L01"})");
    // The route depends on `notifId` being the string "L01" inside a JSON object. Extra keys and
    // spacing do not matter, while a number, an array, plain text or an empty payload gives no
    // route.
    const std::vector<std::pair<QString, std::optional<QString>>> cases{
        {QStringLiteral(R"({"notifId":"L01"})"), QStringLiteral("transfers")},
        {QStringLiteral(R"({"notifId": "L01", "extra": 1})"), QStringLiteral("transfers")},
        {QStringLiteral(R"({"notifId":"B02"})"), std::nullopt},
        {QStringLiteral(R"({"other":"L01"})"), std::nullopt},
        {QStringLiteral(R"({"notifId":1})"), std::nullopt},
        {QStringLiteral(R"(["L01"])"), std::nullopt},
        {QStringLiteral("L01"), std::nullopt},
        {QString(), std::nullopt},
    };
    for (const auto& [payload, route] : cases)
        EXPECT_EQ(notificationTapRoute(payload), route) << payload.toStdString();
}

TEST(NotificationService, desktopNeverInitialisesAndShowsNothing)
{
    for (auto kind : {PlatformKind::Linux, PlatformKind::Windows, PlatformKind::MacOS, PlatformKind::Web}) {
        PlatformPose pose(kind);
        // Declared before the service, so it outlives the service that holds a pointer to it.
        RecordingPlugin plugin;
        NotificationService service(&plugin);
        service.init();
        test::run(service.show(QStringLiteral("Uploading"), 7));
        test::run(service.cancel(7));
        EXPECT_EQ(plugin.initializations, 0);
        EXPECT_FALSE(plugin.onTap);
        EXPECT_TRUE(plugin.shown.empty());
        EXPECT_TRUE(plugin.cancelled.empty());
    }
    PlatformPose desktop(PlatformKind::Linux);
    // On desktop a service without any plugin is normal, so `init` has to cope with a null one.
    NotificationService withoutPlugin;
    EXPECT_NO_THROW(withoutPlugin.init());
}

TEST(NotificationService, mobileShowsWithChannelDetailsAndRoutesTaps)
{
    PlatformPose pose(PlatformKind::Android);
    RecordingPlugin plugin;
    NotificationService service(&plugin);
    QStringList pushed;
    service.pushRoute = [&](const QString& route) { pushed.append(route); };
    service.init();
    ASSERT_EQ(plugin.initializations, 1);

    // The final 0 is a real progress value, distinct from leaving it out: it shows an empty bar,
    // while the call after it shows none.
    test::run(service.show(QStringLiteral("Uploading 2 files"), 19648471, notificationPayload(QStringLiteral("L01")),
                           QStringLiteral("600 B"), 0));
    test::run(service.show(QStringLiteral("Uploaded"), std::nullopt));
    test::run(service.cancel(19648471));
    ASSERT_EQ(plugin.shown.size(), 2u);
    const auto& first = plugin.shown[0];
    EXPECT_EQ(first.id, 19648471);
    EXPECT_EQ(first.body, QStringLiteral("600 B"));
    EXPECT_TRUE(first.details.showProgress) << "a progress of 0 shows an empty bar";
    EXPECT_EQ(first.details.progress, 0);
    EXPECT_EQ(first.details.maxProgress, 100);
    EXPECT_EQ(first.details.channelId, "default");
    EXPECT_EQ(first.details.channelDescription, "Default channel for the app.");
    EXPECT_EQ(first.details.category, "social");
    EXPECT_FALSE(first.details.playSound || first.details.enableVibration || first.details.enableLights);
    EXPECT_FALSE(plugin.shown[1].details.showProgress) << "no progress, no bar";
    // No id was given, so the service picks one itself, from 0 to 9999.
    EXPECT_GE(plugin.shown[1].id, 0);
    EXPECT_LT(plugin.shown[1].id, 10000);
    EXPECT_EQ(plugin.cancelled, std::vector<int>{19648471});

    plugin.onTap(QStringLiteral(R"({"notifId":"L01"})"));
    plugin.onTap(QStringLiteral(R"({"notifId":"X"})"));
    plugin.onTap(QStringLiteral("not json"));
    // Three taps, one route: the unknown id and the malformed payload are dropped without an
    // error.
    EXPECT_EQ(pushed, QStringList{QStringLiteral("transfers")});
}
