/*
 * Checks both directions between a MethodChannel and the host side, which meet by channel name in
 * one process-wide MethodChannelBridge. Calls from the app go to the attached host, and calls from
 * the host go to the handler set on the channel. With no one at the other end, a call fails with
 * MethodChannelError. The bridge outlives each test, so each one takes its host or handler away
 * again.
 */
#include "platform/MethodChannel.h"
#include "platform/MethodChannelBridge.h"
#include "support/Async.h"

#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

const QString channelName = QStringLiteral("tessary/testChannel");

TEST(MethodChannel, CallsReachTheHostAttachedByNameAndFailWithoutOne)
{
    const MethodChannel channel(channelName);
    // The channel is built before any host is attached and works later, so the host is looked up
    // at each call.
    EXPECT_THROW(run(channel.invokeMethod(QStringLiteral("isEnabled"))), MethodChannelError);

    QList<QPair<QString, QVariant>> received;
    MethodChannelBridge::instance().attachHost(channelName, [&](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
        // Recorded before the throw below, so failing calls are listed too.
        received.append({method, arguments});
        if (method == QStringLiteral("broken"))
            throw MethodChannelError("host failure");
        co_return QVariant(true);
    });
    EXPECT_EQ(run(channel.invokeMethod(QStringLiteral("enable"), QVariantList{7, QStringLiteral("t")})), QVariant(true));
    EXPECT_THROW(run(channel.invokeMethod(QStringLiteral("broken"))), MethodChannelError);
    EXPECT_EQ(received.first(), qMakePair(QStringLiteral("enable"), QVariant(QVariantList{7, QStringLiteral("t")})));
    // Another channel's name reaches no host.
    EXPECT_THROW(run(MethodChannel(QStringLiteral("tessary/other")).invokeMethod(QStringLiteral("enable"))),
                 MethodChannelError);

    // The host refers to the local list, so it must be detached before the test returns.
    MethodChannelBridge::instance().detachHost(channelName);
    EXPECT_THROW(run(channel.invokeMethod(QStringLiteral("isEnabled"))), MethodChannelError);
}

TEST(MethodChannel, TheHostsCallsReachTheAppsHandlerUntilItIsRemoved)
{
    const MethodChannel channel(channelName);
    MethodChannelBridge& bridge = MethodChannelBridge::instance();
    EXPECT_THROW(run(bridge.callApp(channelName, QStringLiteral("systemStop"), {})), MethodChannelError);

    channel.setMethodCallHandler([](QString method, QVariant) -> QCoro::Task<QVariant> { co_return QVariant(method); });
    EXPECT_EQ(run(bridge.callApp(channelName, QStringLiteral("systemStop"), {})), QVariant(QStringLiteral("systemStop")));

    // An empty function removes the handler.
    channel.setMethodCallHandler({});
    EXPECT_THROW(run(bridge.callApp(channelName, QStringLiteral("systemStop"), {})), MethodChannelError);
}

} // namespace
