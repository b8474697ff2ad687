/*
 * The tests follow a log record from the logging call to the exported file. `initLogging` attaches
 * a sink that prints a line and adds a record to a box on disk; `InAppLogger` reads that box back,
 * newest first, filters or clears it by context, and the export functions turn the result into
 * CSV. The box has to be open before an `InAppLogger` is built, so the fixture opens it first.
 * Logging and the box store are process-wide, which is why teardown detaches the sink and closes
 * the boxes after each test.
 */
#include "core/Feedback.h"
#include "core/InAppLogger.h"

#include "support/Async.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Gives each test an empty log box in its own temporary home. The directory is a member, so it is
// removed after `TearDown` has closed the files inside it.
class InAppLoggerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        // Qt finds user folders such as Downloads through these two variables, so both must point
        // into the temporary home to keep exports out of the real one.
        qputenv("HOME", QFile::encodeName(home.path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(".config")));
        BoxStore::instance().init(home.filePath("boxes"));
        if (!BoxStore::instance().isAdapterRegistered(InAppLoggerMessage::typeId))
            BoxStore::instance().registerAdapter<InAppLoggerMessage>(
                InAppLoggerMessage::typeId, std::make_unique<InAppLoggerMessageAdapter>());
        // Opened after the adapter is registered, so the store can already handle records of this
        // type. The registration is checked first because the store is a singleton and may keep it
        // from an earlier test.
        BoxStore::instance().openBox(inAppLoggerBoxName);
    }

    void TearDown() override
    {
        // Detach the sink before the boxes close, so no log call arrives in between and finds its
        // box gone.
        stopLogging();
        BoxStore::instance().closeAll();
    }

    static Box& box() { return BoxStore::instance().box(inAppLoggerBoxName); }

    static InAppLoggerMessage record(const QString& message, const QString& context = "test")
    {
        return {message, "INFO", QDateTime::currentDateTime(), context, std::nullopt};
    }

    static QStringList messages(const QList<InAppLoggerMessage>& records)
    {
        QStringList out;
        for (const auto& r : records)
            out << r.message;
        return out;
    }

    QTemporaryDir home;
};

// Builds record bytes by hand, which lets a test produce field orders and gaps that the adapter's
// own `write` would not.
QByteArray encoded(const std::function<void(BoxWriter&)>& write)
{
    BoxWriter writer;
    write(writer);
    return writer.data();
}

// Runs the adapter directly on the bytes, without a box in between, so a `BoxError` reaches the
// test unchanged.
InAppLoggerMessage decoded(const QByteArray& bytes)
{
    BoxReader reader(bytes);
    return InAppLoggerMessageAdapter().read(reader);
}

// Parses a CSV file with Python's csv module, an independent reader of the format.
QJsonArray parseCsv(const QString& path)
{
    // The path goes in as a separate argument, so it needs no quoting inside the script.
    // `newline=''` leaves line breaks within quoted fields to the csv module. A failed run is
    // reported but does not stop the test; the rows then come back as an empty array.
    const auto result = test::runProcess(
        "/usr/bin/python3",
        {"-c", "import csv, json, sys\n"
               "with open(sys.argv[1], newline='', encoding='utf-8') as f:\n"
               "    print(json.dumps(list(csv.reader(f))))",
         path});
    EXPECT_EQ(result.exitCode, 0) << result.err.toStdString();
    return QJsonDocument::fromJson(result.out).array();
}

} // namespace

TEST_F(InAppLoggerTest, SinkPrintsAndStoresRecordsFromInfoUp)
{
    InAppLogger logger;
    initLogging(logger);
    initLogging(logger); // installing twice still stores each record once

    testing::internal::CaptureStdout();
    Logger("sync-abc").info("first");
    // The arguments are message, error and stack trace. The trace is stored with the record but
    // adds no printed line, which the count of three lines below confirms.
    Logger("instance").warning("second", "an error object", "#0 main (app.cpp:1)");
    // Of the five calls three get through: this one is below INFO, and the router's logger is left
    // out although its record is INFO.
    Logger("instance").fine("too fine");
    Logger(routerLoggerName).info("navigated to /");
    Logger("").severe("third");
    const QString printed = QString::fromUtf8(testing::internal::GetCapturedStdout());

    const QStringList lines = printed.split('\n', Qt::SkipEmptyParts);
    ASSERT_EQ(lines.size(), 3) << printed.toStdString();
    const QRegularExpression line(R"(^\[(INFO|WARNING|SEVERE)\] \[\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3}\] (\w+)$)");
    EXPECT_TRUE(line.match(lines[0]).hasMatch()) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].startsWith("[INFO] ") && lines[0].endsWith(" first"));
    EXPECT_TRUE(lines[1].startsWith("[WARNING] ") && lines[1].endsWith(" second"));
    EXPECT_TRUE(lines[2].startsWith("[SEVERE] ") && lines[2].endsWith(" third"));

    const auto stored = logger.all();
    // Newest first, the reverse of the logging order. The logger's name becomes the context, and
    // an empty name is stored as no context at all.
    ASSERT_EQ(messages(stored), QStringList({"third", "second", "first"}));
    EXPECT_EQ(stored[0].level, "SEVERE");
    EXPECT_FALSE(stored[0].context.has_value());
    EXPECT_EQ(stored[1].level, "WARNING");
    EXPECT_EQ(stored[1].context, "instance");
    EXPECT_EQ(stored[1].stacktrace, "#0 main (app.cpp:1)");
    EXPECT_EQ(stored[2].context, "sync-abc");
    EXPECT_FALSE(stored[2].stacktrace.has_value());
    EXPECT_LE(qAbs(stored[2].createdAt.msecsTo(QDateTime::currentDateTime())), 5000);

    // Stopping detaches the sink but leaves the stored records readable.
    stopLogging();
    Logger("instance").info("after stop");
    EXPECT_EQ(logger.all().size(), 3);
}

TEST_F(InAppLoggerTest, RecordsSurviveReopeningTheBox)
{
    const InAppLoggerMessage full{"hello, \"world\"", "WARNING", QDateTime(QDate(2024, 5, 1), QTime(10, 20, 30, 123)),
                                  QString("backup"), QString("#0 frame")};
    const InAppLoggerMessage bare{"bare", "INFO", QDateTime(QDate(2024, 5, 2), QTime(1, 2, 3)), std::nullopt,
                                  std::nullopt};
    box().add(QVariant::fromValue(full));
    box().add(QVariant::fromValue(bare));
    // Closing and reopening makes the records come back from disk through the adapter, instead of
    // from objects still held in memory.
    BoxStore::instance().closeBox(inAppLoggerBoxName);
    BoxStore::instance().openBox(inAppLoggerBoxName);
    EXPECT_EQ(InAppLogger().all(), QList<InAppLoggerMessage>({bare, full}));
    // The text form leaves out context and stack trace, even when both are set as here.
    EXPECT_EQ(full.toString(),
              "InAppLoggerMessage(message: hello, \"world\", level: WARNING, createdAt: 2024-05-01 10:20:30.123)");
}

TEST_F(InAppLoggerTest, AdapterReadingRules)
{
    const QDateTime when(QDate(2024, 1, 2), QTime(3, 4, 5));
    // Any order, any count; a missing level reads as INFO, a missing context as absent.
    const auto reordered = decoded(encoded([&](BoxWriter& w) {
        // A record is a count byte followed by that many pairs of field number and value; 0 is the
        // message, 1 the level, 2 the creation time and 3 the context. So the first 2 here says
        // two fields follow, and the second 2 names the creation time.
        w.writeByte(2);
        w.writeByte(2);
        w.writeValue(when);
        w.writeByte(0);
        w.writeValue(QString("msg"));
    }));
    EXPECT_EQ(reordered, (InAppLoggerMessage{"msg", "INFO", when, std::nullopt, std::nullopt}));

    // Here the level is present but null, a different path from the missing field above with the
    // same result.
    const auto nullLevel = decoded(encoded([&](BoxWriter& w) {
        w.writeByte(4);
        w.writeByte(0);
        w.writeValue(QString("m"));
        w.writeByte(1);
        w.writeValue(QVariant());
        w.writeByte(2);
        w.writeValue(when);
        w.writeByte(3);
        w.writeValue(QString("ctx"));
    }));
    EXPECT_EQ(nullLevel.level, "INFO");
    EXPECT_EQ(nullLevel.context, "ctx");

    const QByteArray complete = encoded([&](BoxWriter& w) {
        InAppLoggerMessageAdapter().write(w, {"m", "SEVERE", when, QString("c"), QString("s")});
    });
    EXPECT_EQ(static_cast<unsigned char>(complete[0]), 5);
    EXPECT_EQ(decoded(complete), (InAppLoggerMessage{"m", "SEVERE", when, QString("c"), QString("s")}));
    // The cuts stop at different depths: 1 keeps just the count, 3 also keeps a field number and
    // the first byte of its value, and the last drops the final byte. The text is compared too, so
    // an unrelated `BoxError` would not pass.
    for (int cut : {1, 3, static_cast<int>(complete.size()) - 1}) {
        try {
            decoded(complete.left(cut));
            ADD_FAILURE() << "a record cut at " << cut << " was read";
        } catch (const BoxError& error) {
            EXPECT_STREQ(error.what(), "Not enough bytes available.");
        }
    }

    // The message has no default, unlike the level: a record without it is refused.
    const QByteArray noMessage = encoded([&](BoxWriter& w) {
        w.writeByte(1);
        w.writeByte(2);
        w.writeValue(when);
    });
    EXPECT_THROW(decoded(noMessage), BoxError);
}

TEST_F(InAppLoggerTest, CreatingALoggerTrimsTheOldestAboveTheLimit)
{
    // The box is filled before the logger exists because the constructor does the trimming.
    // Messages run from 0 to the limit plus 4; the five oldest, 0 to 4, are dropped, so "5" is the
    // last one left.
    for (int i = 0; i < InAppLogger::maxEntries + 5; ++i)
        box().add(QVariant::fromValue(record(QString::number(i))));
    InAppLogger logger;
    EXPECT_EQ(box().size(), InAppLogger::maxEntries);
    const auto all = logger.all();
    ASSERT_EQ(all.size(), InAppLogger::maxEntries);
    EXPECT_EQ(all.first().message, QString::number(InAppLogger::maxEntries + 4));
    EXPECT_EQ(all.last().message, "5");
    // Neighbours differ by exactly one, which rules out gaps and duplicates that the size and the
    // two ends would not reveal.
    for (int i = 1; i < all.size(); ++i)
        ASSERT_EQ(all[i - 1].message.toInt(), all[i].message.toInt() + 1) << i;
}

TEST_F(InAppLoggerTest, ByContextAndClear)
{
    for (const auto& [message, context] : QList<QPair<QString, QString>>{
             {"a1", "sync-a"}, {"b1", "instance"}, {"a2", "sync-a"}, {"b2", "instance"}})
        box().add(QVariant::fromValue(record(message, context)));
    InAppLogger logger;
    EXPECT_EQ(messages(logger.byContext("sync-a")), QStringList({"a2", "a1"}));
    EXPECT_TRUE(logger.byContext("nobody").isEmpty());
    // With a context, `clear` removes just that context's records; without one it empties the box.
    logger.clear(QString("sync-a"));
    EXPECT_EQ(messages(logger.all()), QStringList({"b2", "b1"}));
    logger.clear();
    EXPECT_TRUE(logger.all().isEmpty());
}

TEST_F(InAppLoggerTest, AnUnreadableRecordDoesNotHideTheOthers)
{
    box().add(QVariant::fromValue(record("before")));
    box().add(QString("not a log record"));
    box().add(QVariant::fromValue(record("after")));
    const auto all = InAppLogger().all();
    ASSERT_EQ(all.size(), 3);
    EXPECT_EQ(all[0].message, "after");
    EXPECT_EQ(all[1].level, "SEVERE");
    EXPECT_TRUE(all[1].message.startsWith("Unreadable log record"));
    EXPECT_EQ(all[2].message, "before");
}

TEST_F(InAppLoggerTest, NeedsTheOpenBox)
{
    // With the box closed no `InAppLogger` can be built to pass to `initLogging`, so the sink is
    // attached directly further down.
    BoxStore::instance().closeBox(inAppLoggerBoxName);
    EXPECT_THROW(InAppLogger(), BoxError);
    // Without the box the sink still prints and never throws into the logging call.
    RootLogger::addListener(&InAppLogger::onRecord);
    testing::internal::CaptureStdout();
    EXPECT_NO_THROW(Logger("instance").info("early"));
    EXPECT_TRUE(testing::internal::GetCapturedStdout().find("early") != std::string::npos);
}

TEST_F(InAppLoggerTest, RecordsFromWorkerThreadsAreStored)
{
    InAppLogger logger;
    initLogging(logger);
    testing::internal::CaptureStdout();
    QList<QThread*> threads;
    for (int t = 0; t < 4; ++t) {
        threads << QThread::create([t] {
            for (int i = 0; i < 50; ++i)
                Logger("worker").info(QString("worker %1 record %2").arg(t).arg(i));
        });
        threads.last()->start();
    }
    for (QThread* thread : threads) {
        // The thread must have ended before it is deleted and before the records are counted.
        // Waiting runs no event loop here, so a record merely queued for the main thread would be
        // missing from the 4 × 50 = 200 expected.
        thread->wait();
        delete thread;
    }
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    EXPECT_EQ(printed.count('\n'), 200);
    EXPECT_EQ(logger.byContext("worker").size(), 200);
}

TEST_F(InAppLoggerTest, SecretsLoggedAnywhereComeOutMasked)
{
    InAppLogger logger;
    initLogging(logger);
    // A presigned address percent-encoded into the streaming proxy's address, and a share link.
    const QString url = "http://127.0.0.1:8080/stream?apiurl=https%3A%2F%2Fs3.example.com%2Fb%2Fk%3F"
                        "X-Amz-Credential%3DAKIAEXAMPLE%252F20240501%26X-Amz-Signature%3Ddeadbeefcafe";
    const QString link = "tessary://open/s/aHR0cHM6Ly9o#c2hhcmVrZXk";
    testing::internal::CaptureStdout();
    // The address goes into both the message and the stack trace, so masking has to cover the two
    // fields separately.
    instanceLogger().warning("Playback of " + url + " from " + link + " failed", "error", "#0 play(" + url + ")");
    const QString printed = QString::fromStdString(testing::internal::GetCapturedStdout());
    const auto stored = logger.all();
    ASSERT_EQ(stored.size(), 1);
    const QString csv = QString::fromUtf8(logsCsv(stored));
    // Checks the printed line, both stored fields and the CSV. The parameter name and its encoded
    // equals sign survive, and just the value turns into `***`, so the entry still shows which
    // address was meant.
    for (const QString& text : {printed, stored[0].message, *stored[0].stacktrace, csv}) {
        EXPECT_FALSE(text.contains("deadbeefcafe")) << text.toStdString();
        EXPECT_FALSE(text.contains("AKIAEXAMPLE")) << text.toStdString();
        EXPECT_FALSE(text.contains("c2hhcmVrZXk")) << text.toStdString();
        EXPECT_TRUE(text.contains("X-Amz-Signature%3D***")) << text.toStdString();
    }
}

TEST_F(InAppLoggerTest, CsvExportRoundTrip)
{
    // The 5 milliseconds check zero padding: they must come out as `.005`.
    const QDateTime when(QDate(2024, 5, 1), QTime(10, 20, 30, 5));
    box().add(QVariant::fromValue(InAppLoggerMessage{"plain", "INFO", when, QString("instance"), std::nullopt}));
    box().add(QVariant::fromValue(InAppLoggerMessage{"comma, \"quoted\"\nand a second line", "SEVERE",
                                                     when.addSecs(1), std::nullopt, QString("#0 a\n#1 \"b\"")}));
    box().add(QVariant::fromValue(InAppLoggerMessage{"ünïcode ✓", "WARNING", when.addSecs(2), QString("sync-x"),
                                                     std::nullopt}));
    InAppLogger logger;
    QSignalSpy snacks(&Feedback::instance(), &Feedback::snackRequested);

    // The temporary home starts without a Downloads folder, so the export has to create it as well
    // as the file.
    const QString path = test::run(exportLogsCsv(logger));
    const QFileInfo file(path);
    EXPECT_EQ(file.absolutePath(), home.filePath("Downloads"));
    EXPECT_TRUE(QRegularExpression(R"(^tessary_log_\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}\.csv$)")
                    .match(file.fileName())
                    .hasMatch())
        << file.fileName().toStdString();
    const QJsonArray rows = parseCsv(path);
    // Rows are newest first under a header, and an absent context or stack trace becomes an empty
    // field.
    const QJsonArray expected = QJsonDocument::fromJson(R"([
        ["created_at", "level", "context", "message", "stacktrace"],
        ["2024-05-01 10:20:32.005", "WARNING", "sync-x", "ünïcode ✓", ""],
        ["2024-05-01 10:20:31.005", "SEVERE", "", "comma, \"quoted\"\nand a second line", "#0 a\n#1 \"b\""],
        ["2024-05-01 10:20:30.005", "INFO", "instance", "plain", ""]])").array();
    EXPECT_EQ(rows, expected) << QJsonDocument(rows).toJson().toStdString();
    ASSERT_EQ(snacks.size(), 1);
    EXPECT_EQ(snacks[0][0].toString(), "Logs exported to the Downloads folder.");
    EXPECT_EQ(snacks[0][2].toInt(), 5000);

    const QJsonArray onlySync = parseCsv(test::run(exportLogsCsv(logger, QString("sync-x"))));
    // The header plus the single record whose context matches.
    ASSERT_EQ(onlySync.size(), 2);
    EXPECT_EQ(onlySync[1].toArray()[3].toString(), "ünïcode ✓");

    logger.clear();
    QFile empty(test::run(exportLogsCsv(logger)));
    ASSERT_TRUE(empty.open(QIODevice::ReadOnly));
    // An empty log still gives a valid file holding the header line.
    EXPECT_EQ(empty.readAll(), "created_at,level,context,message,stacktrace\n");
}

TEST_F(InAppLoggerTest, AFailedExportTellsTheUser)
{
    QFile blocker(home.filePath("Downloads"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly)); // a file where the folder should be
    blocker.close();
    box().add(QVariant::fromValue(record("x")));
    InAppLogger logger;
    QSignalSpy snacks(&Feedback::instance(), &Feedback::snackRequested);
    // The failure is reported twice: the caller gets the exception and the user gets a red toast.
    EXPECT_THROW(test::run(exportLogsCsv(logger)), LogExportError);
    // Error toasts are sent after a delay, so the signal may arrive later than the exception.
    test::waitUntil([&] { return snacks.size() == 1; });
    EXPECT_TRUE(snacks[0][0].toString().startsWith("Could not export the logs: "));
    EXPECT_EQ(snacks[0][1].value<QColor>(), QColor::fromRgba(0xFFF44336));
}
