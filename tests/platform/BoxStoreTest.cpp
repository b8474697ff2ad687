/*
 * Tests the box store, a set of named key-value files kept in SQLite, from its byte encoding up to
 * a writer killed in the middle of its work. Most tests use a fixture that owns a temporary folder
 * and a BoxStore over it. They write through a Box, replace the store with restart(), and check
 * what a new one reads from the same files. Others damage or loosen those files from outside, or
 * let threads and a child process write to them. An adapter belongs to one store, so it has to be
 * registered again after each restart.
 */
#include "platform/BoxStore.h"
#include "PlatformTestHelper.h"
#include "support/TestFiles.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>
#include <thread>

using namespace tessary;
using ::testing::HasSubstr;

namespace {

// A record type stored through a registered adapter.
struct Note {
    QString text;
    qint64 count = 0;
    friend bool operator==(const Note&, const Note&) = default;
};

// The writer stores no field names, so read() must take the fields in the order write() put them.
// Changing one without the other would misread records already stored.
class NoteAdapter : public BoxAdapter<Note> {
public:
    Note read(BoxReader& reader) const override
    {
        Note note;
        note.text = reader.readString();
        note.count = reader.readInt();
        return note;
    }
    void write(BoxWriter& writer, const Note& note) const override
    {
        writer.writeString(note.text);
        writer.writeInt(note.count);
    }
};

// The id is kept with each stored record and picks the adapter on reading, so a record reads back
// only if its adapter is registered under the same id.
constexpr int noteTypeId = 7;

class BoxStoreTest : public ::testing::Test {
protected:
    void SetUp() override { store->init(dir.path()); }

    // A fresh store over the same folder, as after a restart of the app.
    void restart(bool withNoteAdapter = true)
    {
        // Destroys the old store, so every Box reference taken from it is dead. Tests must call
        // openBox() again afterwards.
        store = std::make_unique<BoxStore>();
        store->init(dir.path());
        if (withNoteAdapter)
            store->registerAdapter<Note>(noteTypeId, std::make_unique<NoteAdapter>());
    }

    // Rewrites the stored bytes of one record behind the store's back.
    void overwriteStoredBytes(const QString& box, const QVariant& key, const QByteArray& bytes)
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(dir.filePath(box + QStringLiteral(".box"))).constData(), &db), SQLITE_OK);
        sqlite3_stmt* update = nullptr;
        ASSERT_EQ(sqlite3_prepare_v2(db, "UPDATE entries SET value = ?1 WHERE key = ?2", -1, &update, nullptr), SQLITE_OK);
        // SQLITE_TRANSIENT makes SQLite copy the bytes at once. The text binding below depends on
        // that, because its toUtf8() temporary is gone before the statement runs.
        sqlite3_bind_blob(update, 1, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
        // The key must be bound with the type it was stored as, since the integer 10 and the
        // string "10" are different keys.
        if (key.typeId() == QMetaType::QString)
            sqlite3_bind_text(update, 2, key.toString().toUtf8().constData(), -1, SQLITE_TRANSIENT);
        else
            sqlite3_bind_int64(update, 2, key.toLongLong());
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        // An UPDATE that matches no row also ends with SQLITE_DONE, so only this count proves that
        // the record was there.
        EXPECT_EQ(sqlite3_changes(db), 1);
        sqlite3_finalize(update);
        sqlite3_close(db);
    }

    QTemporaryDir dir;
    std::unique_ptr<BoxStore> store = std::make_unique<BoxStore>();
};

// Returns the message of the BoxError a call throws. If it throws nothing, the fallback text turns
// that into a readable mismatch; other exceptions pass through and fail the test.
template<typename Call>
std::string boxErrorOf(Call call)
{
    try {
        call();
    } catch (const BoxError& error) {
        return error.what();
    }
    return "no BoxError";
}

} // namespace

// Lets a Note travel inside a QVariant. It specialises a template of Qt's, so it has to stand at
// global scope, outside the anonymous namespace.
Q_DECLARE_METATYPE(Note)

TEST_F(BoxStoreTest, everyKindOfValueSurvivesAReopen)
{
    store->registerAdapter<Note>(noteTypeId, std::make_unique<NoteAdapter>());
    const Note note{QStringLiteral("hello ✓"), 42};
    // The values are picked to expose lossy encodings. The integer is -(2^53 + 1), which a double
    // cannot hold; the text goes on after an embedded null character; the byte array gives its
    // length because it begins with a zero byte; and the local time lies before 1970.
    const QList<QPair<QString, QVariant>> cases = {
        {QStringLiteral("null"), QVariant()},
        {QStringLiteral("true"), true},
        {QStringLiteral("false"), false},
        {QStringLiteral("int"), qint64(-9007199254740993)},
        {QStringLiteral("double"), 0.1},
        {QStringLiteral("emptyText"), QString()},
        {QStringLiteral("text"), QStringLiteral("Grüße 😀\n\0tail")},
        {QStringLiteral("emptyBytes"), QByteArray()},
        {QStringLiteral("bytes"), QByteArray("\x00\xff\x10", 3)},
        {QStringLiteral("utcTime"), QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC)},
        {QStringLiteral("localTime"), QDateTime::fromMSecsSinceEpoch(-86400000, Qt::LocalTime)},
        {QStringLiteral("strings"), QStringList{QStringLiteral("a"), QString()}},
        {QStringLiteral("nested"), QVariantList{qint64(1), QVariantMap{{QStringLiteral("k"), QVariantList{QStringLiteral("v"), QVariant()}}}}},
        {QStringLiteral("record"), QVariant::fromValue(note)},
        {QStringLiteral("records"), QVariantList{QVariant::fromValue(note), QVariant::fromValue(Note{})}},
    };
    Box& box = store->openBox(QStringLiteral("valuesBox"));
    for (const auto& [key, value] : cases)
        box.put(key, value);

    restart();
    Box& reopened = store->openBox(QStringLiteral("valuesBox"));
    ASSERT_EQ(reopened.size(), cases.size());
    for (const auto& [key, value] : cases) {
        const auto stored = reopened.get(key);
        // The stored null counts as present: get() returns an optional holding an invalid
        // QVariant, and an empty optional only for a missing key.
        ASSERT_TRUE(stored.has_value()) << key.toStdString();
        // QVariant treats an int and a qint64 of the same value as equal, so the type is compared
        // separately.
        EXPECT_EQ(stored->metaType(), value.metaType()) << key.toStdString();
        EXPECT_EQ(*stored, value) << key.toStdString();
    }
    EXPECT_EQ(reopened.get(QStringLiteral("record"))->value<Note>(), note);
    // QDateTime compares only the moment in time, so a value that came back as local time would
    // have passed the check above.
    EXPECT_EQ(reopened.get(QStringLiteral("utcTime"))->toDateTime().timeSpec(), Qt::UTC);
}

TEST_F(BoxStoreTest, automaticKeysFollowInsertionOrderAndRemoveAtTrimsTheOldest)
{
    Box& box = store->openBox(QStringLiteral("InAppLogger"));
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(box.add(QStringLiteral("record %1").arg(i)), i);
    // Positions shift after a removal while keys do not: the first call removes key 0, the second
    // removes key 1, and 2, 3 and 4 remain.
    box.removeAt(0);
    box.removeAt(0);
    EXPECT_EQ(box.keys(), (QList<QVariant>{2, 3, 4}));
    EXPECT_EQ(box.values().first(), QStringLiteral("record 2"));

    // Keys never repeat, not even after the newest record was removed or the box reopened.
    box.remove(4);
    // One more than the highest remaining key would be 4 again. The answer 5 shows that the store
    // remembers the last key it gave out.
    EXPECT_EQ(box.add(QStringLiteral("record 5")), 5);
    restart();
    Box& reopened = store->openBox(QStringLiteral("InAppLogger"));
    EXPECT_EQ(reopened.add(QStringLiteral("record 6")), 6);
    reopened.clear();
    EXPECT_EQ(reopened.size(), 0);
    EXPECT_EQ(reopened.add(QStringLiteral("record 7")), 7);
    // The cleared box holds one record, under key 7. A position is not a key, so only position 0
    // exists.
    EXPECT_THAT(boxErrorOf([&] { reopened.removeAt(1); }), HasSubstr("no record at position 1"));
}

TEST_F(BoxStoreTest, integerKeysComeBeforeStringKeysAndPutReplaces)
{
    Box& box = store->openBox(QStringLiteral("releaseInfoBox"));
    box.put(QStringLiteral("lastAcknowledgedVersionKey"), QStringLiteral("1.2.0"));
    box.put(QStringLiteral("b"), 1);
    box.put(10, QStringLiteral("ten"));
    box.put(2, QStringLiteral("two"));
    box.put(QStringLiteral("lastAcknowledgedVersionKey"), QStringLiteral("1.3.0"));
    EXPECT_EQ(box.keys(), (QList<QVariant>{2, 10, QStringLiteral("b"), QStringLiteral("lastAcknowledgedVersionKey")}));
    EXPECT_EQ(box.get(QStringLiteral("lastAcknowledgedVersionKey")), QVariant(QStringLiteral("1.3.0")));
    EXPECT_EQ(box.get(QStringLiteral("10")), std::nullopt) << "the string \"10\" is not the integer 10";
    // add() continues from the highest integer key even if put() chose it, so 10 is followed by
    // 11. The string keys play no part.
    EXPECT_EQ(box.add(QStringLiteral("after ten")), 11);
    box.remove(QStringLiteral("absent"));
    // Removing an absent key does nothing. The five records are 2, 10, 11 and the two strings,
    // since the second put replaced the first.
    EXPECT_EQ(box.size(), 5);
}

TEST_F(BoxStoreTest, boxesMustBeOpenedBeforeUseAndStayOpenUntilClosed)
{
    EXPECT_EQ(boxErrorOf([&] { store->box(QStringLiteral("transferQueueBox_abc")); }),
              "Box \"transferQueueBox_abc\" is not open.");
    Box& box = store->openBox(QStringLiteral("transferQueueBox_abc"));
    // Opening an open box returns the same object, so two callers share one Box instead of holding
    // two on the same file.
    EXPECT_EQ(&store->openBox(QStringLiteral("transferQueueBox_abc")), &box);
    EXPECT_EQ(&store->box(QStringLiteral("transferQueueBox_abc")), &box);
    box.put(QStringLiteral("transferQueueKey"), QStringLiteral("{}"));
    // Ends the life of the box reference above. The checks that follow ask the store for the box
    // again.
    store->closeBox(QStringLiteral("transferQueueBox_abc"));
    EXPECT_FALSE(store->isBoxOpen(QStringLiteral("transferQueueBox_abc")));
    EXPECT_THROW(store->box(QStringLiteral("transferQueueBox_abc")), BoxError);
    EXPECT_EQ(store->openBox(QStringLiteral("transferQueueBox_abc")).get(QStringLiteral("transferQueueKey")),
              QVariant(QStringLiteral("{}")));

    // This store never had init() called, so it has nowhere to put a file.
    BoxStore uninitialised;
    EXPECT_THAT(boxErrorOf([&] { uninitialised.openBox(QStringLiteral("early")); }), HasSubstr("no folder"));
}

TEST_F(BoxStoreTest, rejectsNamesKeysAndValuesItCannotKeep)
{
    for (const QString& name : {QString(), QStringLiteral("../escape"), QStringLiteral("a/b"), QStringLiteral(".hidden")})
        EXPECT_THAT(boxErrorOf([&] { store->openBox(name); }), HasSubstr("is not a valid box name")) << name.toStdString();
    // Checked before the next box is opened, since that one does create a file here.
    EXPECT_TRUE(QDir(dir.path()).entryList(QDir::Files).isEmpty());

    Box& box = store->openBox(QStringLiteral("checks"));
    box.put(QStringLiteral("kept"), QStringLiteral("old"));
    EXPECT_THAT(boxErrorOf([&] { box.put(1.5, 1); }), HasSubstr("a key must be an integer or a string"));
    EXPECT_THAT(boxErrorOf([&] { box.put(-1, 1); }), HasSubstr("outside 0 to 2147483647"));
    // No adapter for Note is registered yet in this test, so the store has no way to encode the
    // value.
    EXPECT_THAT(boxErrorOf([&] { box.put(QStringLiteral("kept"), QVariant::fromValue(Note{})); }),
                HasSubstr("Box \"checks\": the value for key \"kept\" cannot be stored"));
    EXPECT_THAT(boxErrorOf([&] { box.put(QStringLiteral("kept"), QDateTime()); }), HasSubstr("invalid date-time"));
    // Both failed puts aimed at this key, so a value must be encoded in full before the old record
    // is replaced.
    EXPECT_EQ(box.get(QStringLiteral("kept")), QVariant(QStringLiteral("old")));
    EXPECT_THROW(store->registerAdapter<Note>(224, std::make_unique<NoteAdapter>()), BoxError);
    store->registerAdapter<Note>(noteTypeId, std::make_unique<NoteAdapter>());
    // An id can be taken only once per store, even by the same type, because it decides which
    // adapter reads a record.
    EXPECT_THROW(store->registerAdapter<Note>(noteTypeId, std::make_unique<NoteAdapter>()), BoxError);
}

TEST_F(BoxStoreTest, anUnreadableRecordIsNamedAndLosesNoOtherRecord)
{
    store->registerAdapter<Note>(noteTypeId, std::make_unique<NoteAdapter>());
    Box& box = store->openBox(QStringLiteral("mixed"));
    box.add(QStringLiteral("first"));
    box.add(QVariant::fromValue(Note{QStringLiteral("typed"), 1}));
    box.add(QStringLiteral("third"));
    box.put(QStringLiteral("damaged"), QStringLiteral("fine for now"));
    // Closed first, so that the direct edit below does not work on a file the store still has
    // open.
    store->closeBox(QStringLiteral("mixed"));

    // A cut-off record: a string tag that promises 100 bytes and holds 2.
    overwriteStoredBytes(QStringLiteral("mixed"), QStringLiteral("damaged"), QByteArray("\x04\x64\x00\x00\x00ab", 7));
    restart(/*withNoteAdapter=*/false);
    Box& reopened = store->openBox(QStringLiteral("mixed"));

    // The three add() calls gave out keys 0, 1 and 2, so key 1 is the Note, and this store has no
    // adapter for it.
    EXPECT_EQ(boxErrorOf([&] { reopened.get(1); }),
              "Box \"mixed\": the record at key 1 cannot be read: "
              "Cannot read a record of type id 7: no adapter is registered for it.");
    EXPECT_EQ(boxErrorOf([&] { reopened.get(QStringLiteral("damaged")); }),
              "Box \"mixed\": the record at key \"damaged\" cannot be read: Not enough bytes available.");
    // Reading all values stops at the first record that fails. That is key 1 and not "damaged",
    // because integer keys come before string keys.
    EXPECT_THAT(boxErrorOf([&] { reopened.values(); }), HasSubstr("the record at key 1 cannot be read"));
    EXPECT_EQ(reopened.get(0), QVariant(QStringLiteral("first")));
    EXPECT_EQ(reopened.get(2), QVariant(QStringLiteral("third")));
    // size() does not decode the records, so the two unreadable ones still count.
    EXPECT_EQ(reopened.size(), 4);

    // Once the adapter is back, the typed record reads again: nothing was lost.
    restart();
    EXPECT_EQ(store->openBox(QStringLiteral("mixed")).get(1)->value<Note>(), (Note{QStringLiteral("typed"), 1}));
}

TEST_F(BoxStoreTest, aFileThatIsNotABoxFailsToOpenWithItsName)
{
    QFile junk(dir.filePath(QStringLiteral("junkBox.box")));
    ASSERT_TRUE(junk.open(QIODevice::WriteOnly));
    // The file needs some content: SQLite takes an empty file for a new database and would open it
    // without an error.
    junk.write(QByteArray(4096, 'j'));
    junk.close();
    EXPECT_THAT(boxErrorOf([&] { store->openBox(QStringLiteral("junkBox")); }), HasSubstr("Box \"junkBox\": "));
    // A failed open must leave nothing registered, or box() would hand out a box that does not
    // work.
    EXPECT_FALSE(store->isBoxOpen(QStringLiteral("junkBox")));
}

// Boxes hold the plain names and paths that filename encryption hides from the server: the folder
// and every box file (with SQLite's -wal and -shm) are the user's alone under the usual umask, and
// a folder and box an earlier version left open to others are narrowed.
TEST_F(BoxStoreTest, theFolderAndEveryBoxFileAreTheOwnersAlone)
{
    const test::UsualUmask umask;
    const QString folder = dir.filePath(QStringLiteral("boxes"));
    const QString oldBox = folder + QStringLiteral("/oldBox.box");
    {
        // The block destroys this store, and so closes its box, before the permissions are
        // loosened.
        BoxStore earlier;
        earlier.init(folder);
        earlier.openBox(QStringLiteral("oldBox")).put(QStringLiteral("path"), QStringLiteral("Taxes/2024.pdf"));
    }
    test::setPermissions(folder, 0755);
    test::setPermissions(oldBox, 0644);

    // Moves the fixture's store from the folder set in SetUp() to the one that was left open to
    // others.
    store->init(folder);
    store->openBox(QStringLiteral("newBox")).put(QStringLiteral("path"), QStringLiteral("Medical/scan.pdf"));
    EXPECT_EQ(store->openBox(QStringLiteral("oldBox")).get(QStringLiteral("path")).value_or(QVariant()).toString(),
              QStringLiteral("Taxes/2024.pdf"));
    EXPECT_EQ(test::permissionsOf(folder), 0700u);
    // Checked while newBox is still open, because SQLite normally deletes the -wal and -shm files
    // when the last connection closes.
    for (const QString& file : {oldBox, folder + QStringLiteral("/newBox.box"), folder + QStringLiteral("/newBox.box-wal"),
                                folder + QStringLiteral("/newBox.box-shm")})
        EXPECT_EQ(test::permissionsOf(file), 0600u) << file.toStdString();
}

TEST(BoxEncoding, readsExactlyWhatWasWrittenAndStopsAtTheEnd)
{
    BoxWriter writer;
    writer.writeByte(5);
    writer.writeBool(true);
    writer.writeInt(-2);
    writer.writeDouble(-0.5);
    writer.writeString(QStringLiteral("ß"));
    writer.writeBytes(QByteArray("xy"));
    writer.writeValue(QVariantMap{{QStringLiteral("k"), 1}});
    // The refused byte must leave nothing behind. The reads below prove it, because no bytes are
    // left after the last good value.
    EXPECT_THROW(writer.writeByte(256), BoxError);

    // The reads have to mirror the writes in kind and order. Nothing here searches for a value;
    // each call takes the next bytes.
    BoxReader reader(writer.data());
    EXPECT_EQ(reader.readByte(), 5);
    EXPECT_TRUE(reader.readBool());
    EXPECT_EQ(reader.readInt(), -2);
    EXPECT_EQ(reader.readDouble(), -0.5);
    EXPECT_EQ(reader.readString(), QStringLiteral("ß"));
    EXPECT_EQ(reader.readBytes(), QByteArray("xy"));
    EXPECT_EQ(reader.readValue(), QVariant(QVariantMap{{QStringLiteral("k"), qint64(1)}}));
    EXPECT_EQ(reader.availableBytes(), 0);
    EXPECT_EQ(boxErrorOf([&] { reader.readByte(); }), "Not enough bytes available.");

    // A damaged length must not make the reader reserve gigabytes.
    BoxReader huge(QByteArray("\x07\xff\xff\xff\x7f", 5));
    // The reader has to compare the claimed length with the bytes that are left before it
    // allocates anything.
    EXPECT_EQ(boxErrorOf([&] { huge.readValue(); }), "Not enough bytes available.");
    BoxReader unknownTag(QByteArray("\x1f", 1));
    // The message gives the tag in decimal, so the byte 0x1f appears as 31.
    EXPECT_EQ(boxErrorOf([&] { unknownTag.readValue(); }), "Unknown value tag 31.");
}

TEST_F(BoxStoreTest, writesFromSeveralThreadsAllLandWithDistinctKeys)
{
    Box& box = store->openBox(QStringLiteral("threads"));
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t)
        writers.emplace_back([&box, t] {
            for (int i = 0; i < 100; ++i)
                box.add(QStringLiteral("%1/%2").arg(t).arg(i));
        });
    // Every writer must have finished before the check, and before the box they hold by reference
    // can go away.
    for (auto& writer : writers)
        writer.join();
    // Four threads with 100 records each must use exactly the keys 0 to 399. A lost write would
    // shorten the list, and a key given out twice would overwrite a record.
    QList<QVariant> expected;
    for (int key = 0; key < 400; ++key)
        expected.append(key);
    EXPECT_EQ(box.keys(), expected);
}

// A child process rewrites the records (each far larger than a database page) as fast as it can
// and is killed with SIGKILL at a different moment each round. Afterwards the box opens and
// every record is whole: one complete generation, never a mix.
TEST_F(BoxStoreTest, aWriterKilledMidWriteLeavesEveryRecordWhole)
{
    // All rounds use the same folder, so each writer starts from the file the previous kill left
    // behind.
    for (int round = 0; round < 10; ++round) {
        QProcess writer;
        writer.start(test::platformTestHelper(), {QStringLiteral("box-writer"), dir.path(), QStringLiteral("crashBox")});
        ASSERT_TRUE(writer.waitForStarted());
        ASSERT_TRUE(writer.waitForReadyRead(30000)) << writer.readAllStandardError().toStdString();
        // The child prints this line once it is writing. Killing it earlier could hit the
        // start-up, and the box might not yet hold its records.
        ASSERT_EQ(writer.readLine().trimmed(), QByteArray("writing"));
        // The delay grows from 20 ms in the first round to 20 + 23 * 9 = 227 ms in the last, so
        // the kills land at different points of the write cycle.
        QThread::msleep(20 + 23 * round);
        writer.kill();
        ASSERT_TRUE(writer.waitForFinished(10000));
        // Proves that the kill ended the child. One that had stopped by itself would not test an
        // interrupted write.
        ASSERT_EQ(writer.exitStatus(), QProcess::CrashExit);

        restart();
        Box& box = store->openBox(QStringLiteral("crashBox"));
        ASSERT_GE(box.size(), 5);
        for (const QVariant& key : box.keys()) {
            const QVariantMap record = box.get(key)->toMap();
            const qint64 generation = record.value(QStringLiteral("generation")).toLongLong();
            const QByteArray payload = record.value(QStringLiteral("payload")).toByteArray();
            // A missing field reads as 0, so this also catches a record without a generation.
            ASSERT_GE(generation, 1);
            // The payload is one letter repeated, derived from the generation: 1 gives 'b', and 27
            // gives 'b' again because 27 % 26 is 1. Bytes from two neighbouring generations would
            // therefore differ and show up here.
            ASSERT_EQ(payload, QByteArray(300000, char('a' + generation % 26))) << "torn record at " << key.toString().toStdString();
        }
        // Releases the file before the next round's child process opens it.
        store->closeBox(QStringLiteral("crashBox"));
    }
}
