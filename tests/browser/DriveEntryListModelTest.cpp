// The browser state's entries as a list model: rows follow the state at its notifications by
// insertions, removals and single-row changes, checked by Qt's model tester; the subtitle's
// detail text.
#include "browser/listing/DriveEntryListModel.h"

#include "browser/listing/DriveState.h"
#include "support/BrowserLocations.h"
#include "support/UploadRunnerDriveFixture.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTimeZone>

using namespace tessary;
using namespace tessary::test;

namespace {

// Id, name and path are all the full key, and the type is not set here, so the "text" expected
// below for a .txt file is not given by this helper.
RemoteEntry file(const QString& path, std::optional<qint64> size = std::nullopt)
{
    RemoteEntry entry;
    entry.id = path;
    entry.name = path;
    entry.filePath = path;
    entry.fileSize = size;
    return entry;
}

// Reads through data() as a view does. Values become strings, so a true flag reads "true" and a
// missing subtitle reads as empty.
QStringList column(const QAbstractItemModel& model, int role)
{
    QStringList values;
    for (int row = 0; row < model.rowCount(); ++row)
        values.append(model.data(model.index(row, 0), role).toString());
    return values;
}

} // namespace

TEST_F(UploadRunnerDriveTest, TheEntryModelFollowsTheStateRowByRow)
{
    QAbstractItemModel& model = *driveState_->entryModel();
    QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::Fatal);
    // The spies are attached before the location opens and are never cleared, so the counts below
    // are running totals.
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QSignalSpy changed(&model, &QAbstractItemModel::dataChanged);
    QSignalSpy reset(&model, &QAbstractItemModel::modelReset);
    driveState_->openLocation(folderLocation(QStringLiteral("docs/"), true));

    driveState_->applyEntries({folderEntry("docs/a/"), file("docs/x.txt", 3), file("docs/y.txt")});
    EXPECT_EQ(column(model, DriveEntryListModel::IdRole), (QStringList{"docs/a/", "docs/x.txt", "docs/y.txt"}));
    EXPECT_EQ(column(model, DriveEntryListModel::TypeRole), (QStringList{"folder", "text", "text"}));
    EXPECT_EQ(column(model, DriveEntryListModel::SubtitleRole), (QStringList{"", "3 B", ""}));
    EXPECT_EQ(column(model, DriveEntryListModel::CachedRole), (QStringList{"true", "true", "true"}));
    // Three new neighbouring rows arrive as one insertion, not as three.
    EXPECT_EQ(inserted.size(), 1);

    // A changed entry signals its own row; a new one is inserted after the folders.
    driveState_->insertEntries({file("docs/y.txt", 2048), file("docs/new.txt")});
    Q_EMIT driveState_->changed();
    EXPECT_EQ(column(model, DriveEntryListModel::IdRole),
              (QStringList{"docs/a/", "docs/new.txt", "docs/x.txt", "docs/y.txt"}));
    // docs/y.txt was at row 2 and is pushed to row 3 by docs/new.txt at row 1. The change has to
    // carry the row as it stands after the insertion, for first and last index alike; row 2 would
    // make a view repaint docs/x.txt.
    ASSERT_EQ(changed.size(), 1);
    EXPECT_EQ(changed[0][0].value<QModelIndex>().row(), 3);
    EXPECT_EQ(changed[0][1].value<QModelIndex>().row(), 3);
    EXPECT_EQ(model.data(model.index(3, 0), DriveEntryListModel::SubtitleRole), "2 KB");
    EXPECT_EQ(inserted.size(), 2);

    // Removed without a notification: the rows stay until the next one.
    driveState_->removeEntriesFromListing({"docs/x.txt", "docs/a/"});
    EXPECT_EQ(model.rowCount(), 4);
    // Names no further entry, but with the flag set the two removals from before reach the model.
    // They were at rows 0 and 2 with docs/new.txt between them, so they take two removal signals
    // and no reset.
    driveState_->removeEntriesFromListing({}, true);
    EXPECT_EQ(column(model, DriveEntryListModel::IdRole), (QStringList{"docs/new.txt", "docs/y.txt"}));
    EXPECT_EQ(removed.size(), 2);
    EXPECT_EQ(reset.size(), 0);
}

TEST(EntrySubtitleText, DateThenSize)
{
    // Built in the system's zone, so that the local time in the expected text is 14:07:09 on every
    // machine.
    const QDateTime time(QDate(2024, 3, 5), QTime(14, 7, 9), QTimeZone::systemTimeZone());
    // A folder has no subtitle even with a date and a size. Of date and size, whichever is missing
    // is left out together with the dot between them. 1536 bytes are 1.5 times 1024, hence "1.50
    // KB".
    const struct {
        QString type;
        std::optional<QDateTime> date;
        std::optional<qint64> size;
        bool fullDate;
        QString text;
    } cases[] = {
        {"folder", time, 10, true, ""},
        {"image", time, 1536, false, "Mar 05 2024 \u00B7 1.50 KB"},
        {"image", time, std::nullopt, true, "Tue, 05 Mar 2024 14:07:09"},
        {"file", std::nullopt, 512, true, "512 B"},
        {"file", std::nullopt, std::nullopt, false, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(entrySubtitleText(c.type, c.date, c.size, c.fullDate), c.text) << c.text.toStdString();
}
