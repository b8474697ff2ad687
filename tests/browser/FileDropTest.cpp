/*
 * Tests two outcomes of dropping local files. The first test calls the location state directly
 * with a folder among the files and expects a refusal; the second goes through the QML drop area
 * and expects the files in storage. Both expect one usage entry per drop.
 */
#include "browser/screens/LocationScreenState.h"

#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"

#include "support/Async.h"
#include "support/UploadRunnerDriveFixture.h"

#include <QDir>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QUrl>

using namespace tessary;
using namespace tessary::test;

TEST_F(UploadRunnerDriveTest, aDropWithAFolderQueuesNothingAndSaysFoldersAreNotSupported)
{
    const QString a = patternFile(QStringLiteral("a.txt"), 100, 1);
    const QString b = patternFile(QStringLiteral("b.txt"), 100, 2);
    QDir(folder_.path()).mkdir(QStringLiteral("sub"));
    const QString folder = QDir(folder_.path()).filePath(QStringLiteral("sub"));

    // The folder sits between two files, so an empty queue shows that one folder rejects the whole
    // drop, including the file listed before it.
    locationState_->onFilesDropped({{a, folder, b}, {}});

    EXPECT_TRUE(manager_->waitingQueue().isEmpty());
    EXPECT_FALSE(manager_->uploadRunner().isActive());
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Folder upload via drag&drop is not yet supported.")});
    EXPECT_EQ(usageReporter_.features(), QStringList{QStringLiteral("dragdrop")}) << "the drop is still a use";
}

TEST_F(UploadRunnerDriveTest, filesDroppedOnTheDropAreaAreUploadedIntoTheCurrentFolder)
{
    const QString a = patternFile(QStringLiteral("a.txt"), 1000, 1);
    const QString b = patternFile(QStringLiteral("b.txt"), 2000, 2);
    // Declared before the component and the area so that it is destroyed after them.
    QQmlEngine engine;
    QQmlComponent component(&engine, QUrl(QStringLiteral("qrc:/qml/browser/FileDropArea.qml")));
    std::unique_ptr<QObject> area(component.createWithInitialProperties(
        {{QStringLiteral("locationState"), QVariant::fromValue<QObject*>(locationState_.get())}}));
    // Creation yields null if the QML fails to load; the assert stops here, before the pointer is
    // used.
    ASSERT_TRUE(area) << component.errorString().toStdString();

    // The method is looked up by name at run time, and untyped QML parameters are exposed as
    // QVariant, hence the wrapped list.
    QMetaObject::invokeMethod(area.get(), "dropUrls",
                              Q_ARG(QVariant, QVariant::fromValue(QList<QUrl>{QUrl::fromLocalFile(a), QUrl::fromLocalFile(b)})));
    waitForUploads();

    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("a.txt"), QStringLiteral("b.txt")}));
    // Same size and second argument as b.txt above, so the content must match, not just the key.
    EXPECT_EQ(storedBytes(QStringLiteral("b.txt")), upload::patternBytes(2000, 2));
    EXPECT_EQ(snackTexts(), QStringList{QStringLiteral("Uploads have finished")});
    EXPECT_EQ(usageReporter_.features(), QStringList{QStringLiteral("dragdrop")}) << "once per drop, not per file";
}
