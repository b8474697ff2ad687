// A queued upload large enough for multipart upload reports "multipart_upload" for its profile a
// moment after it is queued, and only when the profile uploads in parts and the app shows its
// window.
#include "browser/uploads/QueuedMultipartUsage.h"

#include "core/AppGlobals.h"
#include "storage/ObjectUpload.h"

#include "support/Async.h"
#include "support/UploadRunnerDriveFixture.h"

#include <QDir>
#include <QFile>

using namespace tessary;
using namespace tessary::test;
using namespace std::chrono_literals;

namespace {

// A sparse file of that length: its size is what counts, not its bytes.
QString sizedFile(const QString& folder, const QString& name, qint64 size)
{
    const QString path = QDir(folder).filePath(name);
    QFile file(path);
    EXPECT_TRUE(file.open(QIODevice::WriteOnly) && file.resize(size));
    return path;
}

} // namespace

TEST_F(UploadRunnerDriveTest, aQueuedFileBigEnoughForPartsReportsMultipartUploadAMomentLater)
{
    int scheduled = 0;
    setQueuedMultipartReportDelayForTesting([&scheduled] {
        ++scheduled;
        return 0ms;
    });
    QObject window;
    const QString atThreshold = sizedFile(folder_.path(), QStringLiteral("at.bin"), multipartThreshold);
    const QString below = sizedFile(folder_.path(), QStringLiteral("below.bin"), multipartThreshold - 1);
    struct Case {
        const char* name;
        std::optional<bool> multipart;
        QString file;
        bool windowShown;
        bool reports;
    };
    const Case cases[] = {
        {"at the threshold, the switch unset", std::nullopt, atThreshold, true, true},
        {"at the threshold, the switch on", true, atThreshold, true, true},
        {"a byte below the threshold", std::nullopt, below, true, false},
        {"multipart upload switched off", false, atThreshold, true, false},
        {"no window", std::nullopt, atThreshold, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageProfile active = profile(std::nullopt, false, c.multipart);
        activate(active);
        rootNavigatorKey().attach(c.windowShown ? &window : nullptr);
        usageReporter_.reports.clear();
        scheduled = 0;

        folderUploads_->enqueueUploads({c.file}, QString());
        EXPECT_TRUE(usageReporter_.reports.isEmpty()) << "the queuing does not wait for the report";
        if (c.reports) {
            waitUntil([this] { return !usageReporter_.reports.isEmpty(); });
            EXPECT_EQ(usageReporter_.features(), QStringList{"multipart_upload"});
            EXPECT_EQ(usageReporter_.reports[0].profile, active);
        }
        EXPECT_EQ(scheduled, c.reports ? 1 : 0);
    }
    rootNavigatorKey().attach(nullptr);
    setQueuedMultipartReportDelayForTesting({});
}
