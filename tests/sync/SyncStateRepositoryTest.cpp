// The sync-state rows: what the two inserts keep, how times, flags and enums are stored and read,
// exact lookups and one-row updates, and the rows a deleted pair leaves.
#include "core/AppDirectories.h"
#include "platform/Clock.h"
#include "support/Async.h"
#include "support/QtPrinters.h"
#include "sync/SyncStateRepository.h"

#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

using namespace tessary;
using test::run;

namespace {

// Gives each test a fresh database in a temporary directory, with helpers that go either through
// the repository or straight to the table. The clock is real unless a test sets it; it is reset
// after each test either way.
class SyncStateRepositoryTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        directories.data = AppDirectory{dir.path()};
        profile.host = QStringLiteral("s3.example.com");
        profile.bucketName = QStringLiteral("rows");
    }
    void TearDown() override { Clock::reset(); }

    // Sets just the two paths that identify a row and leaves the other fields at their defaults.
    static SyncStateEntry row(const QString& remoteId, const QString& localPath)
    {
        SyncStateEntry entry;
        entry.remoteId = remoteId;
        entry.localPath = localPath;
        return entry;
    }
    std::optional<SyncStateEntry> find(const SyncStateEntry& entry)
    {
        return run(repository.findByLocalPath(profile, entry.remoteId, entry.localPath));
    }
    // Writes a column straight into the row, as another version of the app (or a damaged file)
    // may have left it.
    void storeRaw(const SyncStateEntry& entry, const QString& column, const QString& sqlValue)
    {
        // The row is chosen by its local path alone, so that path must be unique in the table. The
        // value is pasted in as SQL: text needs its own single quotes, while NULL and TRUE go in
        // bare.
        repository.openSyncStateDb(profile).exec(
            ("update sync set " + column + " = " + sqlValue + " where localPath = '" + entry.localPath + "'")
                .toUtf8()
                .constData());
    }
    // Returns the text the database holds, without the reader's parsing, so it also works for
    // values that the reader refuses.
    std::optional<QString> storedText(const SyncStateEntry& entry, const QString& column)
    {
        SqliteStatement query =
            repository.openSyncStateDb(profile).prepare("select " + column + " from sync where localPath = ?");
        query.bind(entry.localPath);
        EXPECT_TRUE(query.step());
        return query.text(0);
    }
    QStringList localPathsOfAllRows()
    {
        // Rows inserted one after another come back in that order, so the result can be compared
        // with the list they were inserted from.
        SqliteStatement query = repository.openSyncStateDb(profile).prepare(QStringLiteral("select localPath from sync order by rowid"));
        QStringList paths;
        while (query.step())
            paths.append(*query.text(0));
        return paths;
    }

    // Declared first and so destroyed last, after the repository that keeps its database in it.
    QTemporaryDir dir;
    AppDirectories directories;
    StorageProfile profile;
    SyncStateRepository repository{directories};
};

} // namespace

// What a row reads back as after each way of writing it.
TEST_F(SyncStateRepositoryTest, rowsReadBackAsTheyWereWritten)
{
    // Has milliseconds on purpose, so that a loss of precision would show.
    const QDateTime listed = QDateTime::fromString(QStringLiteral("2024-03-01T10:00:00.123Z"), Qt::ISODateWithMs);
    // Eleven thirty at one hour east of UTC, that is 10:30:05.007 UTC.
    const QDateTime modifiedHere(QDate(2024, 3, 1), QTime(11, 30, 5, 7), Qt::OffsetFromUTC, 3600);
    // One way of writing a row and what must be read back afterwards; the loop below supplies the
    // entry and does the reading.
    struct Case {
        const char* name;
        std::function<void(SyncStateRepository&, const StorageProfile&, const SyncStateEntry&)> write;
        std::function<void(const SyncStateEntry&)> check;
    };
    // Leaves a row with every conflict field filled and an update time set, so that the next write
    // shows whether it clears or keeps them.
    const auto conflicted = [](SyncStateRepository& repository, const StorageProfile& profile,
                               const SyncStateEntry& entry) {
        run(repository.insert(profile, entry));
        run(repository.setConflict(profile, entry, ConflictType::remote_update_local_changed));
        run(repository.markConflictForUpload(profile, entry));
        run(repository.setUnverifiedETag(profile, entry, QStringLiteral("unverified")));
    };
    const QList<Case> cases{
        {"insert over a conflicted row clears its conflict fields",
         [&](auto& repository, auto& profile, auto& entry) {
             conflicted(repository, profile, entry);
             SyncStateEntry replacement = entry;
             // The paths stay the same, so this insert meets the conflicted row.
             replacement.remoteETag = QStringLiteral("new");
             run(repository.insert(profile, replacement));
         },
         [](const SyncStateEntry& read) {
             EXPECT_EQ(read.remoteETag, QStringLiteral("new"));
             EXPECT_EQ(read.conflict, false);
             EXPECT_EQ(read.conflictType, std::nullopt);
             EXPECT_EQ(read.conflictResolution, std::nullopt);
             EXPECT_EQ(read.unverifiedRemoteETag, std::nullopt);
             // The update time goes as well: the row is replaced as a whole, not merged.
             EXPECT_EQ(read.updatedAt, std::nullopt);
         }},
        {"insertIfAbsent over a conflicted row keeps it",
         [&](auto& repository, auto& profile, auto& entry) {
             conflicted(repository, profile, entry);
             SyncStateEntry replacement = entry;
             replacement.remoteETag = QStringLiteral("new");
             // Zero rows were written, because the two paths already have a row.
             EXPECT_EQ(run(repository.insertIfAbsent(profile, replacement)), 0);
         },
         [](const SyncStateEntry& read) {
             EXPECT_EQ(read.remoteETag, QStringLiteral("etag"));
             EXPECT_EQ(read.conflict, true);
             EXPECT_EQ(read.conflictType, ConflictType::remote_update_local_changed);
             EXPECT_EQ(read.conflictResolution, ConflictResolution::upload);
             EXPECT_EQ(read.unverifiedRemoteETag, QStringLiteral("unverified"));
             EXPECT_TRUE(read.updatedAt);
         }},
        {"times come back as the same instants, a folder flag does not",
         [&](auto& repository, auto& profile, auto& entry) {
             SyncStateEntry timed = entry;
             // This flag and remoteClientModified below are set although they are not kept; the
             // check expects them back as false and empty.
             timed.isFolder = true;
             timed.localFsModified = modifiedHere;
             timed.remoteServerModified = listed;
             // Taking off the 123 milliseconds leaves a whole second, 10:00:00.
             timed.lowPrecisionRemoteServerModified = listed.addMSecs(-123);
             timed.remoteServerModifiedDeleteMarker = listed.addDays(1);
             timed.remoteClientModified = listed;
             run(repository.insert(profile, timed));
         },
         [&](const SyncStateEntry& read) {
             EXPECT_FALSE(read.isFolder);
             EXPECT_EQ(read.localFsModified, modifiedHere);
             EXPECT_EQ(read.remoteServerModified, listed);
             EXPECT_EQ(read.lowPrecisionRemoteServerModified, listed.addMSecs(-123));
             EXPECT_EQ(read.remoteServerModifiedDeleteMarker, listed.addDays(1));
             EXPECT_EQ(read.remoteClientModified, std::nullopt);
         }},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        // The cases share one database, so the case number in the local path keeps their rows
        // apart.
        SyncStateEntry entry = row(QStringLiteral("docs/a.txt"), QStringLiteral("/home/u/docs/a-%1.txt").arg(i));
        entry.remoteETag = QStringLiteral("etag");
        entry.conflict = false;
        cases[i].write(repository, profile, entry);
        const auto read = find(entry);
        ASSERT_TRUE(read);
        cases[i].check(*read);
    }
}

// Inserted times are stored as UTC with milliseconds and "Z", whatever zone they came in; the
// update time is the local wall-clock time without a zone. Stored times with 0 to 6 fraction
// digits, with or without "Z", read back; sub-millisecond digits are dropped.
TEST_F(SyncStateRepositoryTest, timesAreStoredInUtcAndReadWithAnyPrecision)
{
    // The clock is fixed because the update time is compared to the millisecond below.
    Clock::setForTesting([] { return QDateTime(QDate(2024, 7, 1), QTime(9, 15, 0, 250), Qt::UTC); });
    SyncStateEntry entry = row(QStringLiteral("a.txt"), QStringLiteral("/home/u/a.txt"));
    // 11:30:05.007 at +01:00 must be stored as 10:30:05.007Z.
    entry.localFsModified = QDateTime(QDate(2024, 3, 1), QTime(11, 30, 5, 7), Qt::OffsetFromUTC, 3600);
    run(repository.insert(profile, entry));
    // Goes west of UTC this time: 01:02:03 at -02:00 is 03:02:03 UTC, and the milliseconds are
    // written even when they are zero.
    run(repository.setRemoteServerModified(profile, entry.remoteId, entry.localPath,
                                           QDateTime(QDate(2024, 3, 2), QTime(1, 2, 3), Qt::OffsetFromUTC, -7200)));
    EXPECT_EQ(storedText(entry, QStringLiteral("localFsModified")), QStringLiteral("2024-03-01T10:30:05.007Z"));
    EXPECT_EQ(storedText(entry, QStringLiteral("remoteServerModified")), QStringLiteral("2024-03-02T03:02:03.000Z"));
    // The expected text goes through the machine's own zone, so the test does not depend on where
    // it runs.
    EXPECT_EQ(storedText(entry, QStringLiteral("updated_at")),
              QDateTime(QDate(2024, 7, 1), QTime(9, 15, 0, 250), Qt::UTC).toLocalTime().toString(
                  QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")));

    // ".1" means 100 milliseconds, and ".123999" gives 123, not 124, because the digits are cut
    // and not rounded. The last text has no "Z" and is therefore read as local time.
    const QList<std::pair<QString, QDateTime>> stored{
        {"2024-03-01T10:30:05Z", QDateTime(QDate(2024, 3, 1), QTime(10, 30, 5), Qt::UTC)},
        {"2024-03-01T10:30:05.1Z", QDateTime(QDate(2024, 3, 1), QTime(10, 30, 5, 100), Qt::UTC)},
        {"2024-03-01T10:30:05.123999Z", QDateTime(QDate(2024, 3, 1), QTime(10, 30, 5, 123), Qt::UTC)},
        {"2024-03-01T10:30:05.123456", QDateTime(QDate(2024, 3, 1), QTime(10, 30, 5, 123), Qt::LocalTime)},
    };
    for (const auto& [text, time] : stored) {
        SCOPED_TRACE(text.toStdString());
        storeRaw(entry, QStringLiteral("localFsModified"), "'" + text + "'");
        EXPECT_EQ(find(entry)->localFsModified, time);
    }
}

// A stored value the reader cannot take fails the read with the value named; nothing is changed.
TEST_F(SyncStateRepositoryTest, anUnknownEnumNameOrAMalformedTimeFailsTheRead)
{
    const SyncStateEntry entry = row(QStringLiteral("a.txt"), QStringLiteral("/home/u/a.txt"));
    // Each value is only slightly off: a missing last letter, a type name in front, a capital, a
    // date without a time, a space for the "T", a seventh fraction digit, an offset in place of
    // "Z", a day that does not exist. The update and creation times are parsed as strictly as the
    // others.
    const QList<std::pair<QString, QString>> bad{
        {"conflictType", "'different_version'"},
        {"conflictType", "'ConflictType.different_versions'"},
        {"conflictResolution", "'Upload'"},
        {"localFsModified", "'2024-03-01'"},
        {"localFsModified", "'2024-03-01 10:30:05Z'"},
        {"remoteServerModified", "'2024-03-01T10:30:05.1234567Z'"},
        {"lowPrecisionRemoteServerModified", "'2024-03-01T10:30:05+02:00'"},
        {"updated_at", "'2024-02-30T10:30:05'"},
        {"created_at", "'yesterday'"},
    };
    for (const auto& [column, value] : bad) {
        SCOPED_TRACE((column + " = " + value).toStdString());
        // Replaces the row of the previous case. Otherwise its bad value would still be there and
        // could fail the read in place of the one under test.
        run(repository.insert(profile, entry));
        storeRaw(entry, column, value);
        try {
            find(entry);
            // Reached only if the read did not throw.
            ADD_FAILURE() << "read without an error";
        } catch (const SyncRecordError& error) {
            // Cuts off the SQL quotes: "'Upload'" has eight characters, and the six from position
            // 1 are the value the message must contain.
            EXPECT_TRUE(QString::fromUtf8(error.what()).contains(value.mid(1, value.size() - 2))) << error.what();
        }
        // The failed read must leave the stored text as it was; storedText can still fetch it
        // because it does not parse.
        EXPECT_EQ(storedText(entry, column), value.mid(1, value.size() - 2));
    }
}

// A flag is true only for the integer 1, the boolean true and the text "true".
TEST_F(SyncStateRepositoryTest, aStoredFlagIsTrueOnlyForOneTrueAndTheTextTrue)
{
    // The kind of value counts as well as its content: the integer 1 is true but the text "1" is
    // not, and "TRUE" fails where "true" passes.
    const QList<std::pair<QVariant, bool>> values{
        {qint64(1), true},          {qint64(0), false},        {qint64(2), false}, {QVariant(), false},
        {QStringLiteral("true"), true}, {QStringLiteral("1"), false}, {true, true},       {false, false},
        {QStringLiteral("TRUE"), false},
    };
    for (const auto& [value, expected] : values)
        EXPECT_EQ(parseSqlBool(value), expected) << value.toString().toStdString() << " " << value.typeName();

    // As the conflict column holds them (its integer affinity turns the text "1" into 1).
    const SyncStateEntry entry = row(QStringLiteral("a.txt"), QStringLiteral("/home/u/a.txt"));
    run(repository.insert(profile, entry));
    // Here "'1'" is true, unlike the text "1" above, since the column has already turned it into
    // an integer. "'true'" cannot become a number and stays text, and the bare TRUE is SQLite's
    // integer 1.
    const QList<std::pair<QString, bool>> stored{{"1", true}, {"0", false}, {"NULL", false}, {"'true'", true},
                                                 {"'1'", true}, {"TRUE", true}, {"'yes'", false}};
    for (const auto& [sqlValue, expected] : stored) {
        storeRaw(entry, QStringLiteral("conflict"), sqlValue);
        EXPECT_EQ(find(entry)->conflict, expected) << sqlValue.toStdString();
    }
}

// Paths are compared exactly: "_" and "%" are no wildcards and case counts. A row of another
// local path with the same remote id is never read, changed or deleted in its place.
TEST_F(SyncStateRepositoryTest, lookupsAndUpdatesTouchOnlyTheRowOfTheExactPaths)
{
    // Under LIKE, "a_b" would also match "aXb" and, as LIKE ignores ASCII case, "A_B"; "a%" would
    // match nearly the whole list. The target comes first, so that mid(1) below means all the
    // others.
    const QStringList paths{"/home/u/a_b", "/home/u/aXb", "/home/u/A_B", "/home/u/a%", "/home/u/a%b"};
    for (const QString& path : paths) {
        SyncStateEntry entry = row(QStringLiteral("docs/a_b"), path);
        // The ETag repeats the path, which shows whether the row's other columns belong to the
        // same row.
        entry.remoteETag = path;
        run(repository.insert(profile, entry));
    }
    for (const QString& path : paths) {
        const auto found = find(row(QStringLiteral("docs/a_b"), path));
        ASSERT_TRUE(found) << path.toStdString();
        EXPECT_EQ(found->localPath, path);
        EXPECT_EQ(found->remoteETag, path);
    }
    // The start of a stored path is not a match, and neither is the right local path with a remote
    // id in other case.
    EXPECT_FALSE(find(row(QStringLiteral("docs/a_b"), QStringLiteral("/home/u/a"))));
    EXPECT_FALSE(find(row(QStringLiteral("docs/A_B"), QStringLiteral("/home/u/a_b"))));

    const SyncStateEntry target = row(QStringLiteral("docs/a_b"), QStringLiteral("/home/u/a_b"));
    const QDateTime listed(QDate(2024, 5, 1), QTime(8, 0), Qt::UTC);
    // Each update must report exactly one row; a looser match on the shared remote id would report
    // five.
    EXPECT_EQ(run(repository.setRemoteServerModified(profile, target.remoteId, target.localPath, listed)), 1);
    EXPECT_EQ(run(repository.setConflict(profile, target, ConflictType::different_versions)), 1);
    EXPECT_EQ(run(repository.setUnverifiedETag(profile, target, QStringLiteral("u"))), 1);
    EXPECT_EQ(run(repository.markConflictForUpload(profile, target)), 1);
    EXPECT_EQ(find(target)->remoteServerModified, listed);
    // The other rows have the same remote id and must still be as they were inserted.
    for (const QString& path : paths.mid(1)) {
        const auto other = find(row(QStringLiteral("docs/a_b"), path));
        EXPECT_EQ(other->remoteServerModified, std::nullopt) << path.toStdString();
        EXPECT_EQ(other->conflict, false) << path.toStdString();
        EXPECT_EQ(other->unverifiedRemoteETag, std::nullopt) << path.toStdString();
        EXPECT_EQ(other->conflictResolution, std::nullopt) << path.toStdString();
    }
    const QList<SyncStateEntry> conflicts = run(repository.listConflicts(profile));
    // Only the target was marked, so a second entry here would mean that the update had spread.
    ASSERT_EQ(conflicts.size(), 1);
    EXPECT_EQ(conflicts[0].localPath, target.localPath);

    EXPECT_EQ(run(repository.remove(profile, target)), 1);
    EXPECT_FALSE(find(target));
    // The one-row removal leaves the other four in their original order.
    EXPECT_EQ(localPathsOfAllRows(), paths.mid(1));
}

// A deleted pair's rows go: those of its folder (and below it) whose remoteId lies under its
// prefix. Rows of a nested pair, of a sibling folder whose name merely starts the same, of other
// case or under another prefix stay.
TEST_F(SyncStateRepositoryTest, theRowsOfADeletedPairGoAndOthersStay)
{
    const auto pair = [](const char* localPath, const char* remotePath) {
        SyncFolder folder;
        folder.localPath = QString::fromUtf8(localPath);
        folder.remotePath = QString::fromUtf8(remotePath);
        return folder;
    };
    // The pair to be deleted. The next one lies inside it, the third only shares the beginning of
    // its name, and the last covers the whole bucket.
    const SyncFolder docs = pair("/home/u/docs", "docs/");
    const SyncFolder nested = pair("/home/u/docs/sub", "docs/sub/");
    const SyncFolder sibling = pair("/home/u/docs2", "docs2/");
    const SyncFolder bucketRoot = pair("/home/u/all", "/");
    // The flag says whether the row goes when the docs pair is deleted, not what happens in the
    // second deletion.
    struct Row {
        const char* remoteId;
        const char* localPath;
        bool removed;
    };
    // Both paths have to fit for a row to go. "docs/e.txt" has the right prefix but lies in docs2,
    // and "Docs/g.txt" lies in the right folder but has a prefix in other case. The names with "_"
    // and "%" would be caught by a wildcard match. The five rows marked true are the count
    // expected from the first deletion.
    const QList<Row> rows{
        {"docs/a.txt", "/home/u/docs/a.txt", true},
        {"docs/x/", "/home/u/docs/x", true},
        {"docs/x/b.txt", "/home/u/docs/x/b.txt", true},
        {"docs/", "/home/u/docs", true},
        {"docs/sub/c.txt", "/home/u/docs/sub/c.txt", false},  // the nested pair's
        {"docs/sub2/c.txt", "/home/u/docs/sub2/c.txt", true}, // not under the nested folder
        {"docs2/d.txt", "/home/u/docs2/d.txt", false},        // the sibling's
        {"docs/e.txt", "/home/u/docs2/e.txt", false},         // under the sibling folder
        {"docs/f.txt", "/home/u/DOCS/f.txt", false},
        {"docs/f.txt", "/home/u/doc_/f.txt", false},
        {"doc%/f.txt", "/home/u/docs/f.txt", false},
        {"Docs/g.txt", "/home/u/docs/g.txt", false},
        {"x/", "/home/u/docs/x", false}, // an implied folder carries its relative path
        {"h.txt", "/home/u/all/h.txt", false},
        {".aatrash/i", "/home/u/all/.aatrash/i", false},
    };
    for (const Row& each : rows)
        run(repository.insert(profile, row(QString::fromUtf8(each.remoteId), QString::fromUtf8(each.localPath))));
    // Builds the expected table content by leaving out the rows the given condition names. It
    // keeps the order of the list, which is also the order of insertion.
    const auto remaining = [&](const std::function<bool(const Row&)>& gone) {
        QStringList kept;
        for (const Row& each : rows) {
            if (!gone(each))
                kept.append(QString::fromUtf8(each.localPath));
        }
        return kept;
    };

    // The pair itself may still be listed among the remaining ones.
    EXPECT_EQ(run(repository.deleteRowsOfPair(profile, docs, {docs, nested, sibling, bucketRoot})), 5);
    EXPECT_EQ(localPathsOfAllRows(), remaining([](const Row& each) { return each.removed; }));

    // Remote ids have no leading slash, so the root "/" has to be taken as covering every id; the
    // local folder then limits the deletion to the two rows below /home/u/all, the one in .aatrash
    // included.
    EXPECT_EQ(run(repository.deleteRowsOfPair(profile, bucketRoot, {})), 2);
    // The table has now lost the rows of both deletions, so the condition joins the two.
    EXPECT_EQ(localPathsOfAllRows(), remaining([](const Row& each) {
                  return each.removed || QByteArray(each.localPath).startsWith("/home/u/all/");
              }));
}
