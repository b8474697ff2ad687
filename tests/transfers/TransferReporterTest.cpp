// The one reporter of the transfer map: what each event of a transfer's request does to an upload
// and to a download, and what it hands the manager to announce.
#include "platform/Clock.h"
#include "transfers/TransferReporter.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Both kinds of transfer get this size, so the same bytes-left formula fits each case: at 40 %,
// 200 * 60 / 100 = 120 bytes are left.
constexpr qint64 transferSize = 200;

// Built without a path, so the size comes from the cached value. The status is set by hand because
// a new upload begins as waiting.
UploadTransfer runningUpload()
{
    LocalFileRef ref;
    ref.name = QStringLiteral("a.txt");
    ref.fingerprint = QStringLiteral("key");
    ref.cachedSize = transferSize;
    UploadTransfer upload(ref, QStringLiteral("key"), QStringLiteral("1.0.0"));
    upload.status = TransferQueueStatus::inProgress;
    return upload;
}

// No status is set here, as a download already starts as inProgress. It uses the same key as the
// upload, so one report call serves both kinds.
DownloadTransfer runningDownload()
{
    RemoteEntry entry;
    entry.id = QStringLiteral("docs/a.txt");
    entry.name = QStringLiteral("a.txt");
    entry.fileSize = transferSize;
    return DownloadTransfer(entry, QStringLiteral("key"), QStringLiteral("key"));
}

AppError errorWithStatus(int status)
{
    AppError error(QStringLiteral("Error: refused"));
    error.status = status;
    return error;
}

class TransferReporterTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The lambda reads the member each time, so a test moves the clock by assigning to now. It
        // holds this fixture's pointer, which is why TearDown has to reset the clock before the
        // fixture is gone.
        Clock::setForTesting([this] { return now; });
    }
    void TearDown() override { Clock::reset(); }

    // Dereferences the lookup directly, so the transfer must be in the map under "key" before this
    // is called.
    const Transfer& transfer() const { return transferBase(*map.find(QStringLiteral("key"))); }

    QDateTime now = QDateTime::fromMSecsSinceEpoch(1'700'000'000'000);
    TransferMap map;
    ProgressThrottle throttle;
    QList<TransferChange> announced;
    // The reporter works on the fixture's own map and throttle, so they are declared before it.
    // Tests may assign new values to them in place and the reporter sees the change.
    TransferReporter reporter{map, throttle, [this](const TransferChange& change) { announced.append(change); }};
};

TEST_F(TransferReporterTest, eachEventChangesTheTransferAndAnnouncesWhatFollows)
{
    enum class Kind { upload, download };
    struct Case {
        const char* name;
        Kind kind;
        TransferEvent event;
        TransferQueueStatus status;
        int percentage;
        std::optional<QString> error; // the transfer's error message afterwards
        bool announced;
        bool save;
        bool forbidden;
        bool completed;
    };
    const QString refused = QStringLiteral("Error: refused");
    const auto S = TransferQueueStatus::inProgress;
    const auto E = TransferQueueStatus::error;
    const auto C = TransferQueueStatus::completed;
    // Uploads and downloads part ways on failure. A 403 is flagged as forbidden only for a
    // download. A failure without an error puts the default message on an upload, but leaves a
    // download running and announces nothing. Finishing changes the status and not the percentage,
    // so it stays at 0 in the done cases.
    const Case cases[] = {
        {"upload progress", Kind::upload, TransferEvent::progress(40), S, 40, std::nullopt, true, false, false, false},
        {"download progress", Kind::download, TransferEvent::progress(40, 80), S, 40, std::nullopt, true, false, false, false},
        {"progress without a percentage", Kind::upload, TransferEvent::progress(std::nullopt), S, 0, std::nullopt, false, false, false, false},
        {"upload done", Kind::upload, TransferEvent::done(), C, 0, std::nullopt, true, true, false, true},
        {"download done", Kind::download, TransferEvent::done(200), C, 0, std::nullopt, true, true, false, true},
        {"upload failed", Kind::upload, TransferEvent::failed(errorWithStatus(500)), E, 0, refused, true, true, false, false},
        {"upload refused with 403", Kind::upload, TransferEvent::failed(errorWithStatus(403)), E, 0, refused, true, true, false, false},
        {"upload failed without an error", Kind::upload, TransferEvent::failed(std::nullopt), E, 0, AppError::defaultMessage(), true, true, false, false},
        {"download failed", Kind::download, TransferEvent::failed(errorWithStatus(500)), E, 0, refused, true, true, false, false},
        {"download refused with 403", Kind::download, TransferEvent::failed(errorWithStatus(403)), E, 0, refused, true, true, true, false},
        {"download failed without an error", Kind::download, TransferEvent::failed(std::nullopt), S, 0, std::nullopt, false, false, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        map = TransferMap();
        // The clock stands still in this test, so without a fresh throttle the second case would
        // be dropped: it reports the same 40 % at the same moment as the first.
        throttle = ProgressThrottle();
        if (c.kind == Kind::upload)
            map.put(QStringLiteral("key"), runningUpload());
        else
            map.put(QStringLiteral("key"), runningDownload());
        announced.clear();

        // The braces hold the object key and the sync flag. They are passed along for each event,
        // but are checked only when the transfer completes.
        reporter.report(QStringLiteral("key"), c.event, {QStringLiteral("docs/a.txt"), false});

        EXPECT_EQ(transfer().status, c.status);
        EXPECT_EQ(transfer().progress.percentage, c.percentage);
        if (c.percentage > 0) {
            EXPECT_EQ(transfer().progress.bytesLeft, transferSize * (100 - c.percentage) / 100) << "of the transfer's size";
        }
        EXPECT_EQ(transfer().backendError ? std::optional(transfer().backendError->message) : std::nullopt, c.error);
        // An assertion that stops the test, because first() on an empty list is invalid. The loop
        // then skips the cases where silence is the expected result.
        ASSERT_EQ(announced.size(), c.announced ? 1 : 0);
        if (!c.announced)
            continue;
        const TransferChange& change = announced.first();
        EXPECT_EQ(change.type, c.kind == Kind::upload ? FileTransferType::upload : FileTransferType::download);
        EXPECT_TRUE(change.notification);
        EXPECT_EQ(change.save, c.save);
        EXPECT_EQ(change.forbidden, c.forbidden);
        ASSERT_EQ(change.completed.has_value(), c.completed);
        if (c.completed) {
            // The transfer handed over with the change already carries the new status, so a
            // listener does not have to look it up in the map again.
            EXPECT_EQ(transferBase(*change.completed).status, TransferQueueStatus::completed);
            EXPECT_EQ(change.uploaded.objectKey, QStringLiteral("docs/a.txt"));
            EXPECT_FALSE(change.uploaded.syncAffected);
        }
    }
}

TEST_F(TransferReporterTest, aTransferCompletesOnceAndLaterEventsOfItAreShownAsTheyCome)
{
    map.put(QStringLiteral("key"), runningUpload());
    // The callback is bound to the key and the upload details, so later calls pass only the event.
    // With the sync flag left out it is true, as the check further down shows.
    const TransferEventCallback events = reporter.eventsOf(QStringLiteral("key"), {QStringLiteral("docs/a.txt")});
    events(TransferEvent::done());
    events(TransferEvent::done());
    ASSERT_EQ(announced.size(), 1) << "a second done completes nothing";
    EXPECT_TRUE(announced.first().uploaded.syncAffected);

    // Unknown keys are ignored whatever the event.
    for (const TransferEvent& event : {TransferEvent::progress(10), TransferEvent::done(), TransferEvent::failed(AppError())})
        reporter.report(QStringLiteral("other"), event);
    // The count is still that of the first done, and the map still has one entry: an event for an
    // unknown key neither announces nor adds a transfer.
    EXPECT_EQ(announced.size(), 1);
    EXPECT_EQ(map.size(), 1);
}

TEST_F(TransferReporterTest, progressIsShownAtMostOncePer350msAcrossTransfers)
{
    map.put(QStringLiteral("key"), runningDownload());
    map.put(QStringLiteral("second"), runningDownload());
    reporter.report(QStringLiteral("key"), TransferEvent::progress(10));
    now = now.addMSecs(100);
    reporter.report(QStringLiteral("second"), TransferEvent::progress(20));
    EXPECT_EQ(announced.size(), 1) << "the throttle is shared by every transfer";
    EXPECT_EQ(transferBase(*map.find(QStringLiteral("second"))).progress.percentage, 0) << "not shown, not stored";
    // 100 + 251 = 351 ms since the first report, one more than the gap of 350 that is still
    // refused. The dropped report at 100 ms does not restart the wait, so the same 20 % now goes
    // through and is stored.
    now = now.addMSecs(251);
    reporter.report(QStringLiteral("second"), TransferEvent::progress(20));
    EXPECT_EQ(announced.size(), 2);
    EXPECT_EQ(transferBase(*map.find(QStringLiteral("second"))).progress.percentage, 20);
    EXPECT_FALSE(announced.last().save) << "progress is never saved by itself";
}

TEST_F(TransferReporterTest, addingRegistersAndSavesWithoutTheNotification)
{
    // Adding announces a save, so the new transfer is stored at once, but leaves the notification
    // alone. That makes it the reverse of progress, which updates the notification and does not
    // save.
    reporter.add(QStringLiteral("key"), runningDownload());
    ASSERT_TRUE(map.contains(QStringLiteral("key")));
    ASSERT_EQ(announced.size(), 1);
    EXPECT_TRUE(announced.first().save);
    EXPECT_FALSE(announced.first().notification);
    EXPECT_FALSE(announced.first().completed);
}

} // namespace
