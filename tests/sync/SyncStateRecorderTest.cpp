// The row a sync run writes for a file that went across: what an upload and a download leave in
// it, and no row outside every stored pair.
#include "core/AppDirectories.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRecorder.h"
#include "sync/SyncStateRepository.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

// Reads ISO text with milliseconds and a zone; QDateTime compares instants, so times given in
// different zones can be equal.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), Qt::ISODateWithMs);
}

} // namespace

// A row is written only if a stored pair's remote root covers the plain key. Each case has its own
// directory and database, so no row of an earlier case can be found by mistake.
TEST(SyncStateRecorder, writesTheTransferredFilesRowWhileAPairCoversIt)
{
    struct Case {
        const char* name;
        QString plainKey;
        std::optional<QDateTime> serverModified;
        bool covered;
    };
    const QList<Case> cases{
        // An upload's reply has no time: the run lists it later.
        {"upload", QStringLiteral("Docs/a.txt"), std::nullopt, true},
        {"download", QStringLiteral("Docs/a.txt"), at("2024-03-01T09:00:00.000Z"), true},
        {"outside every pair", QStringLiteral("Other/a.txt"), std::nullopt, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        AppDirectories directories;
        directories.data = AppDirectory{dir.path()};
        StorageProfile profile;
        profile.host = QStringLiteral("s3.example.com");
        profile.bucketName = QStringLiteral("rows");
        SyncStateRepository rows(directories);
        SyncSettingsRepository pairs(directories);
        SyncFolder pair;
        pair.localPath = dir.filePath(QStringLiteral("local"));
        pair.remotePath = QStringLiteral("Docs/");
        run(pairs.insert(profile, pair));
        SyncStateRecorder recorder(rows, pairs);

        // The local path lies in the pair's folder in all three cases, so for "Other/a.txt" it is
        // the remote key alone that leaves the row out.
        const QString localPath = pair.localPath + QStringLiteral("/a.txt");
        TransferredFile file{QStringLiteral("fp"), localPath, at("2024-03-01T10:00:00.000+02:00"),
                             QStringLiteral("0123abc"), c.serverModified};
        run(recorder.record(profile, c.plainKey, file));

        const std::optional<SyncStateEntry> row = run(rows.findByLocalPath(profile, c.plainKey, localPath));
        // A missing row is the expected result for the uncovered case, which has nothing further
        // to check.
        ASSERT_EQ(row.has_value(), c.covered);
        if (!row)
            continue;
        EXPECT_EQ(row->remoteETag, QStringLiteral("0123abc"));
        // The same instant as 10:00 at +02:00 above.
        EXPECT_EQ(row->localFsModified, at("2024-03-01T08:00:00.000Z"));
        // The download's server time goes into the low-precision field, and the exact one stays
        // empty in both cases.
        EXPECT_EQ(row->lowPrecisionRemoteServerModified, c.serverModified);
        EXPECT_EQ(row->remoteServerModified, std::nullopt);
    }
}
