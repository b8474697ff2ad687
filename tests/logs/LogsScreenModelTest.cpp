/*
 * Drives the logs screen's model through two failures, a log box that was never opened and an
 * export whose home cannot hold a folder, and checks the text or signal that results. The fixture
 * points the process-wide BoxStore at a temporary folder but opens no box, so a test that needs
 * records opens the log box itself.
 */
#include "core/InAppLogger.h"
#include "core/LogsScreenModel.h"
#include "platform/BoxStore.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// What the screen does when the store or the export fails: it says why and the app goes on.
class LogsScreenModelTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        oldHome = qgetenv("HOME");
        BoxStore::instance().init(home.filePath("boxes"));
        // The store is a singleton that outlives each test, and registering the same type id twice
        // throws.
        if (!BoxStore::instance().isAdapterRegistered(InAppLoggerMessage::typeId))
            BoxStore::instance().registerAdapter<InAppLoggerMessage>(
                InAppLoggerMessage::typeId, std::make_unique<InAppLoggerMessageAdapter>());
    }
    void TearDown() override
    {
        qputenv("HOME", oldHome);
        BoxStore::instance().closeAll();
    }

    QTemporaryDir home;
    QByteArray oldHome;
};

TEST_F(LogsScreenModelTest, WithoutTheStoreTheScreenSaysWhy)
{
    LogsScreenModel model;
    model.componentComplete();
    EXPECT_EQ(model.count(), 0);
    EXPECT_TRUE(model.errorText().startsWith("The logs could not be read: ")) << model.errorText().toStdString();

    model.clear();
    EXPECT_TRUE(model.errorText().startsWith("The logs could not be cleared: ")) << model.errorText().toStdString();
}

TEST_F(LogsScreenModelTest, AFailedExportIsReportedAndKeepsTheRecords)
{
    BoxStore::instance().openBox(inAppLoggerBoxName).add(QVariant::fromValue(
        InAppLoggerMessage{"kept", "INFO", QDateTime::currentDateTime(), QString("instance"), std::nullopt}));
    // A home that is a plain file has no Downloads folder to create.
    QFile blocker(home.filePath("not-a-folder"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    qputenv("HOME", QFile::encodeName(blocker.fileName()));
    // When set, this directory supplies Qt's user folder settings, which could lead the export
    // away from the broken HOME.
    qunsetenv("XDG_CONFIG_HOME");

    LogsScreenModel model;
    model.setLoggerName("instance");
    model.componentComplete();
    QSignalSpy failed(&model, &LogsScreenModel::exportFailed);
    QSignalSpy exported(&model, &LogsScreenModel::exported);
    model.exportCsv();

    // The signal may already have fired inside exportCsv(); wait() alone sees only later ones and
    // would time out.
    ASSERT_TRUE(failed.count() == 1 || failed.wait(5000));
    EXPECT_EQ(exported.count(), 0);
    EXPECT_EQ(model.count(), 1);
    EXPECT_EQ(InAppLogger().all().size(), 1);
}

} // namespace
