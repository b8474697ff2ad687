// What the app keeps on disk holds plaintext (plain names and paths in the boxes and databases,
// decrypted offline copies), so it is the user's alone; a file the user downloads into a folder
// of their own keeps the usual mode. The services are built as start-up builds them, over a
// fresh data folder and the S3 test server, under the usual umask.
#include "core/AppDirectories.h"
#include "core/AppGlobals.h"
#include "core/NotificationService.h"
#include "platform/BoxStore.h"
#include "storage/ProfileSession.h"
#include "support/Async.h"
#include "support/DownloadPeers.h"
#include "support/TestFiles.h"
#include "transfers/DownloadService.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QDir>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sqlite3.h>

using namespace tessary;
using namespace tessary::test;

namespace {

const QByteArray plain = "The plain text of an encrypted object.";

class LocalDataPrivacyTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        for (const auto& [name, sub] : {std::pair{"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"}})
            saved.append({name, qgetenv(name)}), qputenv(name, QFile::encodeName(home.filePath(sub)));
        putObjectWithHeaders(peer, bucket, entry.id, envelope.body, envelope.headers);
        session.setActiveProfile(profile);
        setProfileSession(&session);
    }
    void TearDown() override
    {
        store.reset();
        manager.reset();
        BoxStore::instance().closeAll();
        setProfileSession(nullptr);
        for (const auto& [name, value] : saved)
            qputenv(name, value);
    }

    // The start-up steps that make the data folder and its files, then an offline copy of the
    // entry, downloaded and decrypted through the transfer manager as the app wires it.
    void startAndMakeOffline()
    {
        BoxStore::instance().closeAll();
        BoxStore::instance().init(dataFolder());
        BoxStore::instance().openBox(QStringLiteral("startUpBox"));
        run(initAppDirectories(directories));
        manager = std::make_unique<TransferManager>(notifications, downloads, uploads, session);
        store = std::make_unique<OfflineFilesStore>(directories, session, *manager, [this](RemoteEntry offline, QString path) {
            return manager->downloadFile(std::move(offline), false, std::move(path), FileTransferType::offline);
        });
        run(store->makeEntryOffline(entry, profile));
        ASSERT_EQ(readFile(store->offlineFilePath(entry, profile)), plain);
    }

    void expectPrivate()
    {
        const QString profileFolder = dataFolder() + u'/' + profileDirectoryKey(profile);
        for (const QString& folder : {dataFolder(), profileFolder, store->offlineFilesDirectory(profile)})
            EXPECT_EQ(permissionsOf(folder), 0700u) << folder.toStdString();
        const QString database = profileFolder + QStringLiteral("/offline_files.sql");
        for (const QString& file : {dataFolder() + QStringLiteral("/startUpBox.box"), database, database + "-wal",
                                    database + "-shm", store->offlineFilePath(entry, profile)})
            EXPECT_EQ(permissionsOf(file), 0600u) << file.toStdString();
    }

    static QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

    RemoteEntry fileEntry() const
    {
        RemoteEntry file;
        file.id = QStringLiteral("Medical/scan.txt");
        file.name = QStringLiteral("scan.txt");
        file.filePath = file.id;
        file.parentId = QStringLiteral("Medical/");
        file.fileSize = envelope.body.size();
        return file;
    }

    UsualUmask umask;
    QTemporaryDir home;
    QList<std::pair<const char*, QByteArray>> saved;
    S3Peer peer = S3Peer::get();
    QString bucket = peer.freshBucket();
    StorageProfile profile = downloadProfile(peer, bucket, true);
    EnvelopeFixture envelope = wholeObjectEnvelope(plain, downloadPassword().toUtf8());
    RemoteEntry entry = fileEntry();
    ProfileSession session;
    AppDirectories directories;
    NotificationService notifications;
    DownloadService downloads{session};
    UploadService uploads;
    std::unique_ptr<TransferManager> manager;
    std::unique_ptr<OfflineFilesStore> store;
};

} // namespace

TEST_F(LocalDataPrivacyTest, AFirstStartMakesTheDataFolderAndEveryFileInItPrivate)
{
    startAndMakeOffline();
    expectPrivate();

    // The same object downloaded into the user's own folder is theirs to share as usual.
    const QString downloaded = home.filePath(QStringLiteral("Downloads/scan.txt"));
    run(manager->downloadFile(entry, false, downloaded));
    EXPECT_EQ(readFile(downloaded), plain);
    EXPECT_EQ(permissionsOf(downloaded), 0644u);
}

TEST_F(LocalDataPrivacyTest, ATreeAnEarlierVersionLeftOpenIsNarrowed)
{
    const QString profileFolder = dataFolder() + u'/' + profileDirectoryKey(profile);
    ASSERT_TRUE(QDir().mkpath(profileFolder + QStringLiteral("/offline-files")));
    for (const QString& folder : {dataFolder(), profileFolder, profileFolder + QStringLiteral("/offline-files")})
        setPermissions(folder, 0755);
    // An offline database and a box made the way SQLite makes files on its own: 0644.
    for (const QString& file : {profileFolder + QStringLiteral("/offline_files.sql"), dataFolder() + QStringLiteral("/startUpBox.box")}) {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open(QFile::encodeName(file).constData(), &db), SQLITE_OK);
        sqlite3_close(db);
        ASSERT_EQ(permissionsOf(file), 0644u);
    }

    startAndMakeOffline();
    expectPrivate();
}
