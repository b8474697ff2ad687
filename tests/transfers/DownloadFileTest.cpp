// Downloads into local files through the transfer manager: name choice, the temporary file beside
// the target, what a failure leaves behind, and keys that try to leave the target folder.
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "platform/Hashes.h"
#include "shell/TransferFeedback.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadFile.h"
#include "transfers/DownloadPaths.h"
#include "transfers/TransfersScreenActions.h"

#include "support/Async.h"
#include "support/DownloadHarness.h"
#include "support/DownloadPeers.h"
#include "support/LoopbackServer.h"
#include "support/QtPrinters.h"
#include "support/ShortIdleTimeout.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// Hidden and system entries are listed too, so a leftover temporary file breaks the exact
// comparisons even if its name starts with a dot. Sorting makes the result independent of the
// order the file system returns.
QStringList folderEntries(const QString& folder)
{
    QStringList entries = QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    entries.sort();
    return entries;
}

// The id and the path carry a "docs/" prefix that the name lacks, so a local name taken from the
// wrong field would show up in the checks. The size has to agree with the body the server sends,
// such as 11 for "new content", when the download is meant to succeed.
RemoteEntry entryAt(const QString& url, const QString& name, qint64 size)
{
    RemoteEntry entry;
    entry.id = "docs/" + name;
    entry.name = name;
    entry.filePath = "docs/" + name;
    entry.fileSize = size;
    entry.fullUrl = url;
    return entry;
}

// The status stays 200 even with dropAfter set, so such a download fails while its body is being
// read and not on the status.
LoopbackServer::Response reply(const QByteArray& body, std::optional<qsizetype> dropAfter = std::nullopt)
{
    LoopbackServer::Response response = LoopbackServer::plain(200, "OK", body);
    response.dropAfterBytes = dropAfter;
    return response;
}

// GoogleTest builds a new fixture object for each test, so folder, manager and stored transfers
// start fresh. A test that downloads twice shares them between its downloads, which is how the
// numbered names and the overwrite checks work.
class DownloadFileTest : public ::testing::Test {
protected:
    // A fatal failure in SetUp keeps the test body from running, so no test writes to a path built
    // from a folder that was not created.
    void SetUp() override { ASSERT_TRUE(dir.isValid()); }

    QString path(const QString& name) const { return dir.filePath(name); }
    // Runs one download to its end and returns the key under which the manager lists the transfer;
    // harness.transfer() takes that key. A failure during the transfer is read from that record,
    // while a refusal to start, such as no free name or a climbing path, comes out as an
    // exception.
    QString download(const RemoteEntry& entry, bool avoidOverwrite, const QString& localPath,
                     DownloadTarget target = DownloadTarget::replace,
                     FileTransferType type = FileTransferType::download)
    {
        // A mirror download goes through its own manager call, which takes the profile explicitly
        // and has no avoidOverwrite argument, so that parameter has no effect here. The active
        // profile is dereferenced unchecked: the harness must have one set.
        if (target == DownloadTarget::mirror)
            return run(harness.manager->downloadMirror(entry, localPath, type, *harness.session.activeProfile()))
                .fingerprint;
        return run(harness.manager->downloadFile(entry, avoidOverwrite, localPath, type));
    }

    // Declared before the harness, so it is destroyed after it: the folder still exists while the
    // manager shuts down.
    QTemporaryDir dir;
    DownloadHarness harness{downloadProfile(S3Peer{}, QStringLiteral("bucket"), false)};
};

// The server gives the same body to each request, so a file's content tells whether it was
// downloaded ("new content") or was there before ("mine").
TEST_F(DownloadFileTest, TakenNamesGetNumberedCandidatesUntilAllHundredAreTaken)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply("new content"); });
    const RemoteEntry report = entryAt(server.baseUrl() + "/b/report.pdf", QStringLiteral("report.pdf"), 11);
    writeFile(path(QStringLiteral("report.pdf")), "mine");

    // The asked name is taken, so this call writes "report (1).pdf". The next one finds that name
    // taken as well and moves on to "report (2).pdf".
    const QString first = download(report, true, path(QStringLiteral("report.pdf")));
    const QString second = download(report, true, path(QStringLiteral("report.pdf")));
    EXPECT_EQ(readFile(path(QStringLiteral("report.pdf"))), "mine");
    EXPECT_EQ(readFile(path(QStringLiteral("report (1).pdf"))), "new content");
    EXPECT_EQ(readFile(path(QStringLiteral("report (2).pdf"))), "new content");
    // The key is the SHA-256 of the full local path in UTF-8, built from the name really written
    // and not from the one asked for. Two downloads of one entry therefore get separate records.
    EXPECT_EQ(first, sha256Hex(path(QStringLiteral("report (1).pdf")).toUtf8()));
    EXPECT_EQ(harness.transfer(second).status, TransferQueueStatus::completed);
    EXPECT_EQ(folderEntries(dir.path()),
              (QStringList{QStringLiteral("report (1).pdf"), QStringLiteral("report (2).pdf"), QStringLiteral("report.pdf")}));

    // A name without an extension is numbered as well: the number is followed by a bare dot,
    // giving "Makefile (1).".
    const RemoteEntry makefile = entryAt(server.baseUrl() + "/b/Makefile", QStringLiteral("Makefile"), 11);
    writeFile(path(QStringLiteral("Makefile")), "all:");
    download(makefile, true, path(QStringLiteral("Makefile")));
    EXPECT_EQ(readFile(path(QStringLiteral("Makefile (1)."))), "new content");

    // A separate folder keeps the earlier files out of the count. The plain name and the numbers 1
    // to 99 make exactly 100 taken names, which uses up all the candidates.
    QTemporaryDir full;
    writeFile(full.filePath(QStringLiteral("a.txt")), "0");
    for (int i = 1; i < 100; ++i)
        writeFile(full.filePath(QStringLiteral("a (%1).txt").arg(i)), "0");
    const RemoteEntry a = entryAt(server.baseUrl() + "/b/a.txt", QStringLiteral("a.txt"), 11);
    // Written as try and catch because the message is checked along with the type. Running out of
    // names is thrown to the caller and not recorded as a failed transfer.
    try {
        download(a, true, full.filePath(QStringLiteral("a.txt")));
        ADD_FAILURE() << "a hundred taken names must fail";
    } catch (const DownloadError& error) {
        EXPECT_EQ(error.message(), QStringLiteral("Failed to open file for write"));
    }
    // Still 100 entries: the refused download left neither another candidate nor a temporary file.
    EXPECT_EQ(folderEntries(full.path()).size(), 100);
}

// A download written beside a file of the entry's name is listed under the name it took, also by
// a manager that reads the stored transfers after a restart.
TEST_F(DownloadFileTest, ADownloadUnderAFreeNameIsListedUnderThatName)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply("new content"); });
    const RemoteEntry notes = entryAt(server.baseUrl() + "/b/notes.txt", QStringLiteral("notes.txt"), 11);
    // The first name is free and is used as asked. The second is occupied before its download
    // starts, so that one is written as "report (1).txt".
    const QString asAsked = download(notes, true, path(QStringLiteral("notes.txt")));
    writeFile(path(QStringLiteral("report.txt")), "mine");
    const QString beside =
        download(entryAt(server.baseUrl() + "/b/report.txt", QStringLiteral("report.txt"), 11), true,
                 path(QStringLiteral("report.txt")));

    const auto names = [&] {
        QStringList listed;
        for (const QString& key : {asAsked, beside}) {
            const AnyTransfer* transfer = std::as_const(*harness.manager).transfers().find(key);
            listed.append(transfer ? transferName(*transfer) : QStringLiteral("<none>"));
        }
        return listed;
    };
    EXPECT_EQ(names(), (QStringList{"notes.txt", "report (1).txt"}));
    setAppVersion(QStringLiteral("1.0.0")); // restored uploads would carry it
    // The old manager is disposed of before its replacement is built on the same services and
    // session. The new one starts without the old one's memory, so the names it lists have to come
    // from what loadTransfers() reads.
    run(harness.manager->dispose());
    harness.manager = std::make_unique<TransferManager>(harness.notifications, harness.downloads, harness.uploads,
                                                        harness.session);
    run(harness.manager->loadTransfers());
    EXPECT_EQ(names(), (QStringList{"notes.txt", "report (1).txt"}));
}

// The server promises 200000 bytes and drops the connection after 5000. The same check runs for
// three transfer types, with sync_download going through the mirror call and the other two through
// the ordinary one.
TEST_F(DownloadFileTest, ADroppedConnectionLeavesTheUsersFileUntouched)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply(QByteArray(200000, 'n'), 5000); });
    const RemoteEntry entry = entryAt(server.baseUrl() + "/b/notes.txt?X-Amz-Signature=secretsig", QStringLiteral("notes.txt"), 200000);
    for (FileTransferType type : {FileTransferType::sync_download, FileTransferType::offline, FileTransferType::download}) {
        // Written again on each pass so that every type starts with the same user file. With
        // avoidOverwrite false this file is the target itself, so its survival shows that the
        // partial body went elsewhere.
        writeFile(path(QStringLiteral("notes.txt")), "the user's own notes");
        const QString fingerprint =
            download(entry, false, path(QStringLiteral("notes.txt")), type == FileTransferType::sync_download ? DownloadTarget::mirror : DownloadTarget::replace, type);
        const DownloadTransfer& failed = harness.transfer(fingerprint);
        EXPECT_EQ(failed.status, TransferQueueStatus::error);
        ASSERT_TRUE(failed.backendError);
        // A drop can be noticed as a closed connection or as a body shorter than announced, so
        // either text is accepted.
        EXPECT_TRUE(failed.backendError->message == QLatin1String("Download connection closed")
                    || failed.backendError->message.startsWith(QLatin1String("Error: Exception: Error incorrect size")))
            << failed.backendError->message.toStdString();
        // The signature in the address grants access to the object, so it must not reach a message
        // that is shown and stored.
        EXPECT_FALSE(failed.backendError->message.contains(QLatin1String("secretsig")));
        EXPECT_EQ(readFile(path(QStringLiteral("notes.txt"))), "the user's own notes");
        EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("notes.txt")});
    }
}

TEST_F(DownloadFileTest, AStalledServerFailsTheDownloadNamingTheHostWhileACancelStillCancels)
{
    // Has to live for the whole test: it shortens the idle limit to 300 ms, the figure the
    // expected message below repeats.
    const ShortIdleTimeout idle(std::chrono::milliseconds(300));
    // The server's handler captures this by reference and reads it when a request arrives, so one
    // server serves both the stalled and the cancelled pass.
    bool cancel = false;
    // Both stall points lie short of the 2000-byte body, so the download can't complete by itself
    // and has to end by the idle limit or by the cancel.
    for (const qsizetype stallAfter : {qsizetype(20), qsizetype(500)}) {
        LoopbackServer server([&](const LoopbackServer::Request&) {
            // The zero timer lets the handler return first and cancels from the event loop, long
            // before the 300 ms idle limit could end the download. With the manager as context
            // object, the call is dropped if the manager is gone by then.
            if (cancel)
                QTimer::singleShot(0, harness.manager.get(), [&] { cancelAllTransfers(*harness.manager); });
            LoopbackServer::Response response = reply(QByteArray(2000, 'n'));
            response.stallAfterBytes = stallAfter;
            return response;
        });
        const RemoteEntry entry = entryAt(server.baseUrl() + "/b/notes.txt", QStringLiteral("notes.txt"), 2000);
        for (const bool cancelled : {false, true}) {
            cancel = cancelled;
            const DownloadTransfer& failed = harness.transfer(download(entry, false, path(QStringLiteral("notes.txt"))));
            EXPECT_EQ(failed.status, TransferQueueStatus::error);
            ASSERT_TRUE(failed.backendError);
            // The two endings must stay distinguishable: a stall names host, port and limit, while
            // a cancel has its own text and sets isCancel. A cancel reported as a timeout would
            // fail both checks.
            EXPECT_EQ(failed.backendError->message.toStdString(),
                      cancelled ? "Download cancelled"
                                : "Error: SorviError: Request to 127.0.0.1:" + std::to_string(server.port())
                                    + " timed out: nothing sent or received for 300 ms")
                << stallAfter;
            EXPECT_EQ(failed.backendError->isCancel, cancelled);
            EXPECT_EQ(folderEntries(dir.path()), QStringList()) << "no file, no temporary file";
        }
    }
}

TEST_F(DownloadFileTest, AFailedDownloadKeepsNoSecretInItsStoredError)
{
    // An address without a scheme fails before any request, its text naming the address.
    const RemoteEntry entry = entryAt("b/notes.txt?X-Amz-Credential=AKIAXYZ%2F20240501&X-Amz-Signature=secretsig",
                                      QStringLiteral("notes.txt"), 5);
    const QString fingerprint = download(entry, false, path(QStringLiteral("notes.txt")));
    const DownloadTransfer& failed = harness.transfer(fingerprint);
    EXPECT_EQ(failed.status, TransferQueueStatus::error);
    ASSERT_TRUE(failed.backendError);
    // The whole value of each parameter is masked up to the next "&", including the encoded part
    // after the key id. The path and the parameter names stay, so the message still tells which
    // address was refused.
    EXPECT_EQ(failed.backendError->message,
              "Error: SorviError: The download URL is not valid: b/notes.txt?X-Amz-Credential=***&X-Amz-Signature=***");

    // Saves may still be pending when the download returns. Without the flush the files read below
    // could lack the error altogether.
    run(harness.manager->flushPendingSaves());
    QByteArray saved;
    for (const QFileInfo& file : QDir(harness.boxDir.path()).entryInfoList(QDir::Files))
        saved += readFile(file.filePath());
    // Proves that the masked error did reach the files; without it, the two checks that follow
    // would also pass on empty storage.
    EXPECT_TRUE(saved.contains("X-Amz-Signature=***"));
    EXPECT_FALSE(saved.contains("secretsig"));
    EXPECT_FALSE(saved.contains("AKIAXYZ"));
}

// The same 403 answer is told in different words depending on the profile, while the error stored
// with the transfer stays the same.
TEST_F(DownloadFileTest, AForbiddenDownloadIsToldForFourSecondsOnceTheRootViewIsUp)
{
    LoopbackServer server([](const LoopbackServer::Request&) {
        return LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
    });
    connectTransferFeedback(*harness.manager, harness.session);
    QSignalSpy snacks(&Feedback::instance(), &Feedback::snackRequested);
    const RemoteEntry entry = entryAt(server.baseUrl() + "/b/a.txt", QStringLiteral("a.txt"), 5);

    // Before the root view exists there is nothing to show it in.
    download(entry, false, path(QStringLiteral("a.txt")));
    EXPECT_TRUE(snacks.isEmpty());

    // A plain QObject is enough, since the test reads the emitted signal and displays nothing.
    QObject messenger;
    rootScaffoldMessengerKey().attach(&messenger);
    // The choice hangs on managedUserId: without one the plain HTTP status is told, with one the
    // same 403 is told as a used-up quota.
    const std::pair<std::optional<QString>, QString> cases[] = {
        {std::nullopt, QStringLiteral("HTTP 403 Forbidden")},
        {QStringLiteral("user-1"), QStringLiteral("API quota exceeded. Limit will reset at 00:00 UTC.")},
    };
    for (const auto& [managedUserId, text] : cases) {
        SCOPED_TRACE(text.toStdString());
        StorageProfile profile = *harness.session.activeProfile();
        profile.managedUserId = managedUserId;
        harness.session.setActiveProfile(profile);
        // Drops the signals of the previous case so that the size check below counts the messages
        // of this download alone.
        snacks.clear();
        const QString fingerprint = download(entry, false, path(QStringLiteral("a.txt")));
        ASSERT_TRUE(harness.transfer(fingerprint).backendError);
        EXPECT_EQ(harness.transfer(fingerprint).backendError->message, QStringLiteral("Forbidden 403"));
        ASSERT_EQ(snacks.size(), 1);
        EXPECT_EQ(snacks[0].at(0).toString(), text);
        // Argument 2 is the display time in milliseconds, so 4000 is the four seconds of the
        // test's name.
        EXPECT_EQ(snacks[0].at(2).toInt(), 4000);
        EXPECT_EQ(snacks[0].at(4).toInt(), 0) << "no action";
    }
    // The key is reached through a global accessor and messenger is a local, so it is detached
    // while the object still exists.
    rootScaffoldMessengerKey().attach(nullptr);
}

// Goes through the mirror call with a stale file at the target. The new content must stand under
// the same name, not a numbered one, and the temporary file must be gone.
TEST_F(DownloadFileTest, ASuccessfulDownloadReplacesTheTargetAtTheEndOnly)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply("fresh"); });
    writeFile(path(QStringLiteral("sync.txt")), "stale");
    const QString fingerprint = download(entryAt(server.baseUrl() + "/b/sync.txt", QStringLiteral("sync.txt"), 5), false,
                                         path(QStringLiteral("sync.txt")), DownloadTarget::mirror, FileTransferType::sync_download);
    EXPECT_EQ(readFile(path(QStringLiteral("sync.txt"))), "fresh");
    EXPECT_EQ(harness.transfer(fingerprint).status, TransferQueueStatus::completed);
    EXPECT_EQ(harness.transfer(fingerprint).type, FileTransferType::sync_download);
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("sync.txt")});
}

TEST_F(DownloadFileTest, AMirroredFolderEntryCreatesTheFolderWithoutATransfer)
{
    RemoteEntry folder = entryAt(QString(), QStringLiteral("photos"), 0);
    // The trailing slash in id and path marks a folder entry. It has no address, so there is
    // nothing to request for it.
    folder.id = QStringLiteral("photos/2024/");
    folder.filePath = QStringLiteral("photos/2024/");
    // No transfer is registered, so the fingerprint is empty. Both levels, "photos" and "2024",
    // are created in this one call.
    EXPECT_EQ(download(folder, false, path(QStringLiteral("photos/2024/")), DownloadTarget::mirror), QString());
    EXPECT_TRUE(QFileInfo(path(QStringLiteral("photos/2024"))).isDir());
    EXPECT_TRUE(harness.manager->transfers().isEmpty());
}

TEST_F(DownloadFileTest, HostileKeysStayInsideTheTargetFolder)
{
    LoopbackServer server([](const LoopbackServer::Request&) { return reply("payload"); });
    const QString folder = path(QStringLiteral("downloads"));
    // The target sits one level inside dir, so a key that climbs one level out would land beside
    // it and show in the last listing. "a/../../b" is such a key: one level down, two up.
    ASSERT_TRUE(QDir().mkpath(folder));
    for (const QString& key : {QStringLiteral("../../x"), QStringLiteral("/etc/x"), QStringLiteral("a/../../b")}) {
        SCOPED_TRACE(key.toStdString());
        RemoteEntry entry = entryAt(server.baseUrl() + "/b/x", key, 7);
        entry.id = key;
        entry.filePath = key;

        // The browser's download: the entry's name becomes one file name inside the folder.
        const QString local = localDownloadPath(folder, entry);
        EXPECT_EQ(QFileInfo(local).absolutePath(), QFileInfo(folder).absoluteFilePath());
        download(entry, true, local);
        EXPECT_EQ(readFile(local), "payload");
        // Clears the folder for the next key, and lets the listing after the loop expect it to be
        // empty.
        QFile::remove(local);

        // A synced key becomes a relative path only when no segment climbs or roots it.
        EXPECT_THROW(safeLocalPath(folder, key), UnsafeLocalPathError);
        // A caller that joins a climbing key unchecked is refused before anything is created.
        if (key.contains(QLatin1String(".."))) {
            // "/etc/x" is left out: joined after the folder and a slash it no longer points to the
            // root, so it has nothing to climb with.
            EXPECT_THROW(download(entry, false, folder + u'/' + key), UnsafeLocalPathError);
        }
    }
    EXPECT_TRUE(folderEntries(folder).isEmpty());
    EXPECT_EQ(folderEntries(dir.path()), QStringList{QStringLiteral("downloads")});
    // None of these leaves a usable file name: two are directory references, one is empty, and
    // "a/" has nothing after its last separator.
    for (const QString& name : {QStringLiteral(".."), QStringLiteral("."), QStringLiteral(""), QStringLiteral("a/")})
        EXPECT_THROW(safeLocalFileName(name), UnsafeLocalPathError) << name.toStdString();
    EXPECT_EQ(safeLocalPath(folder, QStringLiteral("a/b.txt")), folder + QStringLiteral("/a/b.txt"));
    // A backslash counts as a separator too, so the name is cut down to its last segment.
    EXPECT_EQ(safeLocalFileName(QStringLiteral("a\\..\\b.txt")), QStringLiteral("b.txt"));
}

} // namespace
