/*
 * Builds the browser's state objects on top of the upload runner fixture, for tests that start
 * uploads from a folder. SetUp goes from the bottom up, because later constructors take references
 * to earlier objects; TearDown releases the users before what they use and ends with the base
 * class. Snackbar texts and synced object keys gather in lists for the tests to read.
 */
#include "support/UploadRunnerDriveFixture.h"

#include "core/Feedback.h"
#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "transfers/UploadRunner.h"

namespace tessary::test {

void UploadRunnerDriveTest::SetUp()
{
    // Must run first: it creates manager_, which is dereferenced a few lines below.
    UploadRunnerTest::SetUp();
    searchIndex_ = std::make_unique<SearchIndex>(directories_);
    offlineFiles_ = std::make_unique<OfflineFilesStore>(directories_, session_, *manager_);
    // The in-memory preferences are in place before AppSettings is created and are removed only
    // after it is destroyed.
    Preferences::setInstanceForTesting(&preferences_);
    settings_ = std::make_unique<AppSettings>();
    run(settings_->load());
    driveState_ = std::make_unique<DriveState>(drive_, entryCache_, *searchIndex_, *offlineFiles_, *settings_, session_,
                                               *manager_, gallery_, [this](StorageProfile, QString objectKey) -> QCoro::Task<> {
                                                   // Stands in for the sync: it notes the object key
                                                   // and finishes at once.
                                                   syncedPaths_.append(std::move(objectKey));
                                                   co_return;
                                               });
    const auto reporter = [this]() -> FeatureUsageReporter& { return usageReporter_; };
    folderUploads_ = std::make_unique<FolderUploads>(*manager_, session_, reporter);
    locationState_ = std::make_unique<LocationScreenState>(*driveState_, *folderUploads_, reporter);
    snackConnection_ = QObject::connect(&Feedback::instance(), &Feedback::snackRequested,
                                        [this](const QString& text) { snacks_.append(text); });
}

void UploadRunnerDriveTest::TearDown()
{
    // The handler captures this and has no context object that would end it, so a later snackbar
    // would otherwise reach a destroyed fixture.
    QObject::disconnect(snackConnection_);
    locationState_.reset();
    folderUploads_.reset();
    driveState_.reset();
    settings_.reset();
    Preferences::setInstanceForTesting(nullptr);
    offlineFiles_.reset();
    UploadRunnerTest::TearDown();
}

void UploadRunnerDriveTest::waitForUploads() const
{
    waitUntil([this] {
        // The statuses count only once the runner is idle and nothing waits. With no transfers at
        // all the wait then ends at once.
        if (manager_->uploadRunner().isActive() || !manager_->waitingQueue().isEmpty())
            return false;
        for (const QString& key : manager_->transfers().keys()) {
            const TransferQueueStatus status = transferBase(*manager_->transfers().find(key)).status;
            if (status != TransferQueueStatus::completed && status != TransferQueueStatus::error)
                return false;
        }
        return true;
    });
}

void UploadRunnerDriveTest::openFolder(const QString& folderId)
{
    driveState_->openLocation(folderLocation(folderId, true));
}

QStringList UploadRunnerDriveTest::snackTexts() const
{
    QStringList texts;
    for (const QString& text : snacks_)
        if (!text.startsWith(QLatin1String("Queued ")))
            texts.append(text);
    return texts;
}

} // namespace tessary::test
