#include "backup/BackgroundBackupService.h"
#include "platform/MethodChannelBridge.h"
#include "support/Async.h"

#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

constexpr qint64 entryHandle = 4242;

// A native host on the foreground channel that records the calls and answers as told.
class ForegroundHost : public ::testing::Test {
protected:
    // Until a test calls this, nobody answers the channel, which is the state the first test
    // relies on.
    void attach()
    {
        MethodChannelBridge::instance().attachHost(BackgroundBackupService::foregroundChannelName,
                                                   [this](QString method, QVariant arguments) -> QCoro::Task<QVariant> {
                                                       // Recorded before the failure check, so a call that
                                                       // ends in an exception is in the list too.
                                                       calls.append({method, arguments});
                                                       if (failing)
                                                           throw std::runtime_error("PlatformException");
                                                       // A method without a scripted answer gets an invalid
                                                       // QVariant.
                                                       co_return answers.value(method);
                                                   });
    }
    // The bridge is a singleton and the handler captures this fixture, so it must go before the
    // fixture does.
    void TearDown() override { MethodChannelBridge::instance().detachHost(BackgroundBackupService::foregroundChannelName); }

    QList<QPair<QString, QVariant>> calls;
    QHash<QString, QVariant> answers;
    bool failing = false;
    BackgroundBackupService service{QStringLiteral("Backing up your photos and videos"), entryHandle};
};

TEST_F(ForegroundHost, WithoutAHostTheServiceCountsAsDisabled)
{
    EXPECT_FALSE(run(service.isForegroundServiceEnabled()));
    EXPECT_FALSE(run(service.enableBackgroundService()));
    EXPECT_FALSE(run(service.setForegroundServiceEnabled()));
}

TEST_F(ForegroundHost, AnEnabledServiceIsRenewedWithTheEntryHandleAndTitle)
{
    attach();
    answers = {{QStringLiteral("isEnabled"), true}, {QStringLiteral("enable"), true}};
    EXPECT_TRUE(run(service.setForegroundServiceEnabled()));
    ASSERT_EQ(calls.size(), 2);
    EXPECT_EQ(calls[0], qMakePair(QStringLiteral("isEnabled"), QVariant()));
    EXPECT_EQ(calls[1].first, QStringLiteral("enable"));
    // The handle comes first and the title second, as given to the constructor.
    EXPECT_EQ(calls[1].second,
              QVariant(QVariantList{entryHandle, QStringLiteral("Backing up your photos and videos"), false}));
}

TEST_F(ForegroundHost, ADisabledServiceIsNeverEnabledAndFailedAnswersCountAsFalse)
{
    attach();
    answers = {{QStringLiteral("isEnabled"), false}, {QStringLiteral("enable"), true}};
    EXPECT_FALSE(run(service.setForegroundServiceEnabled()));
    EXPECT_EQ(calls.size(), 1);

    // An answer that is no bool, and a host that fails.
    answers = {{QStringLiteral("isEnabled"), QStringLiteral("yes")}};
    // QVariant::toBool() would turn "yes" into true, so false here shows that the answer's type
    // counts.
    EXPECT_FALSE(run(service.isForegroundServiceEnabled()));
    failing = true;
    EXPECT_FALSE(run(service.isForegroundServiceEnabled()));
    EXPECT_FALSE(run(service.enableBackgroundService()));

    // Without an entry point the host is not even asked.
    failing = false;
    answers = {{QStringLiteral("enable"), true}};
    // The list still holds the earlier calls, so only its growth is compared.
    const qsizetype asked = calls.size();
    BackgroundBackupService withoutEntry(QStringLiteral("title"), std::nullopt);
    EXPECT_FALSE(run(withoutEntry.enableBackgroundService()));
    EXPECT_EQ(calls.size(), asked);
}

} // namespace
