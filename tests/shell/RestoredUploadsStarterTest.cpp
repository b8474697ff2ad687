// The start of a waiting queue restored with its profile, over a real transfer manager and boxes.
#include "shell/RestoredUploadsStarter.h"

#include "platform/NetworkReachability.h"
#include "transfers/UploadRunner.h"

#include "support/Async.h"
#include "support/UploadPeers.h"
#include "support/UploadRunnerFixture.h"

#include <QCoreApplication>
#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

using RestoredUploadsStarterTest = UploadRunnerTest;

} // namespace

// The upload run needs two things, the loaded queue and a network that is up. The passes let them
// arrive in either order, and both must end with a single finished run.
TEST_F(RestoredUploadsStarterTest, aRestoredQueueStartsOnceLoadedAndTheNetworkIsUp)
{
    NetworkReachability& network = NetworkReachability::instance();
    activate(upload::uploadProfile(peer_, peer_.port, bucket_)); // no proxy to count requests in
    for (const bool downFirst : {false, true}) {
        SCOPED_TRACE(downFirst ? "network down at the load" : "network up at the load");
        const QString folder = downFirst ? QStringLiteral("later/") : QStringLiteral("at-once/");
        QStringList keys;
        for (int i = 0; i < 3; ++i)
            keys.append(enqueue(patternFile(folder.chopped(1) + QString::number(i), 2000, i + 1), folder));
        runRethrowing(manager_->saveWaitingQueue());

        restartManager(); // as after a restart: the queue is only in its box
        runRethrowing(manager_->loadTransfers());
        runRethrowing(manager_->loadWaitingQueue());
        ASSERT_EQ(manager_->waitingQueue().size(), 3);
        // Attached before the starter exists, so even a very quick run is counted.
        QSignalSpy finished(manager_.get(), &TransferManager::uploadsFinished);
        network.overrideForTesting(!downFirst);
        RestoredUploadsStarter starter(*manager_, network);

        starter.queuesLoaded();
        if (downFirst) {
            // Gives a start that was merely queued the chance to run, without which the checks
            // below would prove nothing.
            QCoreApplication::processEvents();
            EXPECT_FALSE(manager_->uploadRunner().isActive()) << "started while the network is down";
            EXPECT_EQ(manager_->waitingQueue().size(), 3);
            network.overrideForTesting(true);
        }
        waitUntil([&] { return finished.size() == 1; });
        // The reachability object is shared by the process, so the override must not outlast the
        // pass.
        network.overrideForTesting(std::nullopt);

        for (const QString& key : keys)
            EXPECT_EQ(upload(key).status, TransferQueueStatus::completed) << errorMessage(key).toStdString();
        EXPECT_TRUE(manager_->waitingQueue().isEmpty());
    }
    // Both passes upload to the same bucket: 2 x 3 files.
    EXPECT_EQ(storedKeys().size(), 6);
}
