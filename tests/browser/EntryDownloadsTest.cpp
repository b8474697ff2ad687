// The download actions against the S3 test server: downloads (plain and rclone-encrypted) under
// free names, offline copies copied, the ZIP download read back with libzip, opening through the
// preview cache with an injected opener, and the edited text's upload (also through the text view).
#include "browser/actions/EntryDownloads.h"
#include "browser/actions/EntryActions.h"
#include "browser/preview/OpenWithSystemApp.h"
#include "browser/preview/PreviewSeams.h"
#include "browser/preview/PdfPreviewState.h"
#include "browser/preview/TextPreviewState.h"
#include "browser/actions/EntryAction.h"

#include "ProxyFixtures.h"
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "platform/Hashes.h"
#include "platform/Platform.h"
#include "storage/PresignObjectUrl.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadPaths.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/DownloadPeers.h"
#include "support/DriveMountFixture.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/UploadPeers.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <gtest/gtest.h>
#include <zip.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// A file that cannot be opened reads as empty, so a missing download fails the comparison with its
// expected bytes and does not stop the test. An empty file and a missing one look the same here.
QByteArray readFile(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Returns nothing because gtest's fatal assertions can only be used in functions that return void.
void writeFile(const QString& path, const QByteArray& bytes)
{
    // The section up to the second-last piece is the parent folder: "/a/b.txt" gives "/a".
    // Creating it first lets callers write into folders that do not exist yet.
    QDir().mkpath(path.section(u'/', 0, -2));
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

// Maps member names to their unpacked bytes. Two members with the same name would end up as one
// entry, so a test that counts the map's keys also checks that the names are distinct.
QMap<QString, QByteArray> readArchive(const QString& path)
{
    QMap<QString, QByteArray> members;
    int code = 0;
    // ZIP_CHECKCONS has libzip make extra consistency checks on opening, so an archive whose
    // directory does not match its contents is refused here and not read halfway.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    EXPECT_NE(archive, nullptr) << code;
    if (!archive)
        return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // The size in the stat record is that of the unpacked data, so the buffer fits the whole
        // member and needs no initial fill.
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        members.insert(QString::fromUtf8(stat.name), bytes);
    }
    zip_close(archive);
    return members;
}

// The browser's services over the S3 test server's bucket, a downloads folder named by a
// temporary user-dirs.dirs, and what the user was shown.
class EntryDownloadsTest : public ::testing::Test, protected BrowserStateFixture {
protected:
    void SetUp() override
    {
        // The progress dialog belongs to a process-wide object. One still closing from an earlier
        // test would otherwise be mistaken for this test's own.
        waitUntil([] { return !Feedback::instance().progressShowing(); });
        Platform::overrideForTesting(PlatformKind::Linux);
        ASSERT_TRUE(config.isValid() && downloadsHome.isValid() && tempDir.isValid());
        // This file and the XDG_CONFIG_HOME setting work together: the variable leads to the file,
        // and the file names the downloads folder. Without both, downloads would land outside the
        // temporary folder.
        writeFile(config.filePath(QStringLiteral("user-dirs.dirs")),
                  "XDG_DOWNLOAD_DIR=\"" + downloads().toUtf8() + "\"\n");
        qputenv("XDG_CONFIG_HOME", config.path().toUtf8());
        QDir().mkpath(downloads());
        // The ZIP download collects its files in a "zip-download" folder below this one. A
        // temporary folder per test makes it possible to check that nothing stays behind there.
        directories.temp = AppDirectory{tempDir.path()};
        // Uploads stamp the running version on what they store.
        setAppVersion(QStringLiteral("1.0.0"));
        env.session.setActiveProfile(objects.profile());
        // Links the transfers to the toasts about finished archives, which the ZIP tests wait for
        // or count.
        connectZipDownloadFeedback(transfers);
        // The listener is the receiver, so the connection to the process-wide Feedback ends with
        // the fixture.
        QObject::connect(&Feedback::instance(), &Feedback::snackRequested, &listener,
                         [this](const QString& text) { snacks.append(text); });
        run(router.navigate(Router::Operation::Go, QStringLiteral("/")));
    }
    // The environment variable, the preview seams and the platform override are shared by the
    // process. Left in place, they would send later tests to a deleted folder or to callbacks of a
    // finished test.
    void TearDown() override
    {
        qunsetenv("XDG_CONFIG_HOME");
        previewSeams() = PreviewSeams{};
        Platform::resetOverride();
    }

    QString downloads() const { return downloadsHome.filePath(QStringLiteral("Downloads")); }
    QString bucket() const { return objects.profile().bucketName; }
    EntryActionContext contextIn(Location location) { return EntryActionContext{parts, router, location}; }
    EntryActionContext inRoot()
    {
        Location location;
        initRootLocation(location);
        return contextIn(location);
    }

    // A plain object put at key, listed under name.
    RemoteEntry plainObject(const QString& key, const QByteArray& bytes)
    {
        putObjectWithHeaders(S3Peer::get(), bucket(), key, bytes);
        RemoteEntry entry = BrowserStateFixture::file(key, QStringLiteral("text"), bytes.size());
        return entry;
    }
    RemoteEntry cryptObject(const QString& name, const QByteArray& plain)
    {
        // The object is stored under an encrypted key. The entry therefore takes that key as its
        // id and the readable name separately, and its size is that of the stored bytes, not of
        // the plain text.
        const CryptObject& object = objects.named(name, plain, downloadPassword());
        RemoteEntry entry = BrowserStateFixture::file(object.key, QStringLiteral("text"), object.stored.size());
        entry.name = name;
        return entry;
    }
    QString errorOf(const RemoteEntry& entry) const
    {
        const AnyTransfer* transfer = transfers.transfers().find(sha256Hex(entry.id.toUtf8()));
        if (!transfer)
            return QStringLiteral("<none>");
        const Transfer& base = transferBase(*transfer);
        return base.backendError ? base.backendError->message : QString();
    }
    // An entry without a transfer does not count as settled, so this tells "ended" apart from "not
    // started".
    bool settled(const RemoteEntry& entry) const
    {
        const AnyTransfer* transfer = transfers.transfers().find(sha256Hex(entry.id.toUtf8()));
        return transfer && transferBase(*transfer).status != TransferQueueStatus::inProgress;
    }
    // Waits for a toast of that kind starting with the text; its whole text.
    QString toastStartingWith(const QString& start, bool error)
    {
        // If several toasts match, the latest one wins, since each match overwrites the one
        // before. An empty start text matches any toast of the requested kind.
        QString found;
        waitUntil([&] {
            for (const FeedbackRecorder::Toast& toast : feedback.toasts()) {
                if (toast.error == error && toast.text.startsWith(start))
                    found = toast.text;
            }
            return !found.isEmpty();
        });
        return found;
    }
    // Finds archives by name pattern because their exact name is not known in advance.
    QStringList archives() const
    {
        return QDir(downloads()).entryList({QStringLiteral("download_*.zip")}, QDir::Files);
    }
    QStringList leftMembers() const
    {
        // Hidden files are listed too, because a download writes to a hidden temporary file first
        // and an abandoned one would go unnoticed otherwise. A folder that does not exist also
        // gives an empty list.
        return QDir(tempDir.filePath(QStringLiteral("zip-download"))).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    }

    // Runs the ZIP download of the entries and cancels the transfer of key, as the transfers
    // screen does, the first time reached() holds: checked on every turn of the event loop, and at
    // once when the map changes (a transfer is registered just before its request starts).
    // Whether it cancelled.
    bool zipCancellingWhen(const QList<RemoteEntry>& entries, const QString& key, const std::function<bool()>& reached)
    {
        bool cancelled = false;
        // The flag is set before the cancel call, so a change signal raised by the cancelling
        // itself cannot start a second one.
        const auto cancelOnce = [&] {
            if (!cancelled && reached()) {
                cancelled = true;
                transfers.cancelTransfer(key);
            }
        };
        QTimer poll;
        // A timer with an interval of zero fires whenever the event loop has handled its pending
        // events, so the condition is tested between the steps of the download.
        poll.setInterval(0);
        QObject::connect(&poll, &QTimer::timeout, cancelOnce);
        const QMetaObject::Connection onChange = QObject::connect(&transfers, &TransferManager::changed, cancelOnce);
        poll.start();
        run(queueZipDownload(inRoot(), entries));
        // The timer ends with this function, but the transfer manager lives on. Its connection
        // refers to local variables and has to be cut before they go.
        QObject::disconnect(onChange);
        return cancelled;
    }
    // Lets a test that builds several archives check after each round that exactly one exists.
    void removeArchives() const
    {
        for (const QString& archive : archives())
            QFile::remove(downloads() + u'/' + archive);
    }
    // The toasts shown so far that end with the text (not error toasts), once every toast asked
    // for until now has had its delay.
    qsizetype shownToastsEndingWith(const QString& text) const
    {
        // Toasts appear after a delay, so the count is taken only when twice that delay has
        // passed. It covers the whole test up to this point; callers compare it with an earlier
        // count or with a running total.
        const QDeadlineTimer shown(2 * Feedback::toastDelayMs);
        waitUntil([&] { return shown.hasExpired(); });
        return std::count_if(feedback.toasts().begin(), feedback.toasts().end(), [&](const FeedbackRecorder::Toast& toast) {
            return !toast.error && toast.text.endsWith(text);
        });
    }

    // The text view of the entry in the browser's services, loaded.
    std::unique_ptr<TextPreviewState> openText(const RemoteEntry& entry)
    {
        auto view = std::make_unique<TextPreviewState>();
        // The services and the entry have to be set before start(), which begins loading the text
        // through them.
        view->setServices(&services);
        view->setEntry(entry);
        view->start();
        waitUntil([&] { return !view->loading(); });
        return view;
    }
    // Edit, or Save and wait for its end.
    static void pressTextButton(TextPreviewState& view)
    {
        // One button serves both purposes: in the reading view it starts editing, and while
        // editing it saves. Tests therefore press it twice, with the change of text in between.
        view.pressButton();
        waitUntil([&] { return !view.loading(); });
    }

    // Three separate folders: one for the configuration that names the downloads folder, one that
    // holds the downloads folder, and one for the app's temporary files.
    QTemporaryDir config;
    QTemporaryDir downloadsHome;
    QTemporaryDir tempDir;
    // One set of objects, with its profile and bucket, serves the whole process. Tests therefore
    // use keys and names of their own to stay out of each other's way.
    ProxyObjects& objects = ProxyObjects::instance();
    Router router;
    QObject listener;
    QStringList snacks;
    FeedbackRecorder feedback;
};

TEST_F(EntryDownloadsTest, downloadsArriveByteExactUnderTheFirstFreeName)
{
    // rclone encrypts in blocks of 64 KiB, so 70000 bytes fill one block and part of a second, and
    // the download has to join the two correctly.
    const QByteArray plain = patternBytes(70000, 3);
    const RemoteEntry encrypted = cryptObject(QStringLiteral("report.txt"), plain);
    const RemoteEntry open = plainObject(QStringLiteral("notes/plain.txt"), "plain bytes");
    // The name is taken before the download starts. The existing file must stay as it is and the
    // new one becomes "report (1).txt".
    writeFile(downloads() + QStringLiteral("/report.txt"), "kept");
    driveState.setEntrySelected(encrypted.id, true);

    run(downloadEntries(inRoot(), {encrypted, open}));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Queued 2 item(s) for download.")});
    EXPECT_TRUE(driveState.selection().ids().isEmpty());
    const QString taken = downloads() + QStringLiteral("/report (1).txt");
    // The action ends once the downloads are queued, so the files are awaited by their full size:
    // 70000 bytes for the first and 11 for "plain bytes".
    waitUntil([&] { return QFileInfo(taken).size() == plain.size() && QFileInfo(downloads() + "/plain.txt").size() == 11; });
    EXPECT_TRUE(readFile(taken) == plain);
    EXPECT_EQ(readFile(downloads() + QStringLiteral("/report.txt")), QByteArray("kept"));
    EXPECT_EQ(readFile(downloads() + QStringLiteral("/plain.txt")), QByteArray("plain bytes"));

    // A folder stops the action before anything starts, the selection kept.
    snacks.clear();
    // Selected again because the successful download above cleared the selection; the refused
    // folder must leave it alone.
    driveState.setEntrySelected(encrypted.id, true);
    RemoteEntry folder = BrowserStateFixture::file(QStringLiteral("notes/"), QStringLiteral("folder"));
    run(downloadEntries(inRoot(), {folder}));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Folder download is not yet supported")});
    EXPECT_EQ(driveState.selection().ids(), QStringList{encrypted.id});
}

TEST_F(EntryDownloadsTest, offlineLocationsCopyOnlyCompleteCopies)
{
    // Both entries are listed with 8 bytes. "complete" has exactly that length, while "part" has
    // 4, which marks the second copy as unfinished.
    RemoteEntry complete = BrowserStateFixture::file(QStringLiteral("docs/complete.txt"), QStringLiteral("text"), 8);
    RemoteEntry partial = BrowserStateFixture::file(QStringLiteral("docs/partial.txt"), QStringLiteral("text"), 8);
    keepOffline({complete, partial});
    writeFile(offlineFiles.offlineFilePath(complete, objects.profile()), "complete");
    writeFile(offlineFiles.offlineFilePath(partial, objects.profile()), "part");
    Location offline;
    initOfflineRootLocation(offline);

    // In an offline location the files come from the offline store. The unfinished copy is passed
    // over, and the success message still appears for the other one.
    run(downloadEntries(contextIn(offline), {complete, partial}));
    EXPECT_EQ(readFile(downloads() + QStringLiteral("/complete.txt")), QByteArray("complete"));
    EXPECT_FALSE(QFile::exists(downloads() + QStringLiteral("/partial.txt")));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Local download complete")});

    // A copy that cannot be written: the reason, not the success. The tests run as root, which
    // writes through a read-only folder's mode; sysfs refuses root too.
    const struct {
        const char* name;
        std::function<void()> prepare;
        // Checked against the end of the toast only where the app words the reason itself. It is
        // empty for the folder that refuses writes, where the wording comes from the system.
        QString reason;
    } refusals[] = {
        {"every free name taken", [&] {
             // Counting starts at 1 because "complete.txt" itself already exists from the copy
             // made above. With the remaining candidates filled, no free name is left.
             for (int i = 1; i < downloadNameCandidates; ++i)
                 writeFile(downloads() + u'/' + nameCandidate(QStringLiteral("complete.txt"), i), "other");
         }, QStringLiteral("every name is taken")},
        {"a download folder that refuses writes", [&] {
             // Rewriting the file in the middle of the test takes effect because the downloads
             // folder is looked up again for the next copy.
             writeFile(config.filePath(QStringLiteral("user-dirs.dirs")), "XDG_DOWNLOAD_DIR=\"/sys\"\n");
         }, QString()},
    };
    for (const auto& c : refusals) {
        SCOPED_TRACE(c.name);
        snacks.clear();
        // Toasts pile up over the rows, so the wait below is for one more than there were before
        // this row.
        const qsizetype before = feedback.toasts().size();
        c.prepare();
        run(downloadEntries(contextIn(offline), {complete}));
        EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u',').toStdString();
        waitUntil([&] { return feedback.toasts().size() > before; });
        const FeedbackRecorder::Toast shown = feedback.toasts().last();
        EXPECT_TRUE(shown.error);
        EXPECT_TRUE(shown.text.startsWith(QStringLiteral("Failed to copy complete.txt: "))) << shown.text.toStdString();
        if (!c.reason.isEmpty()) {
            EXPECT_TRUE(shown.text.endsWith(c.reason)) << shown.text.toStdString();
        }
        // Confirms for the second row that the refused folder received nothing; in the first row
        // nothing is aimed at it.
        EXPECT_FALSE(QFile::exists(QStringLiteral("/sys/complete.txt")));
    }
}

TEST_F(EntryDownloadsTest, zipHoldsTheFilesThatArrivedUnderDistinctNames)
{
    const QByteArray plain = patternBytes(50000, 9);
    const RemoteEntry accented = cryptObject(QStringLiteral("Überblick ü.txt"), plain);
    // Two different keys with the same file name, which cannot both keep it inside one archive.
    const RemoteEntry first = plainObject(QStringLiteral("a/same.txt"), "first");
    const RemoteEntry second = plainObject(QStringLiteral("b/same.txt"), "second");
    // Listed here but not put on the server, so its download fails while the others go on.
    const RemoteEntry missing = BrowserStateFixture::file(QStringLiteral("gone/missing.txt"), QStringLiteral("text"), 4);

    run(queueZipDownload(inRoot(), {accented, first, second, missing}));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Queued 4 item(s) for ZIP download.")});
    // The archive can be looked for at once, because the action finishes only when the archive has
    // been written.
    ASSERT_EQ(archives().size(), 1);
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^download_\\d{13}\\.zip$")).match(archives().first()).hasMatch());
    const QMap<QString, QByteArray> members = readArchive(downloads() + u'/' + archives().first());
    // Four files were queued and one failed, which leaves three.
    EXPECT_EQ(members.size(), 3);
    EXPECT_TRUE(members.value(QStringLiteral("Überblick ü.txt")) == plain);
    // Compared as a set, because either of the two files may be the one that gets the "(1)".
    const QSet<QByteArray> same{members.value(QStringLiteral("same.txt")), members.value(QStringLiteral("same (1).txt"))};
    EXPECT_EQ(same, (QSet<QByteArray>{"first", "second"}));
    EXPECT_TRUE(errorOf(missing).startsWith(QStringLiteral("Error: "))) << errorOf(missing).toStdString();
    EXPECT_EQ(errorOf(first), QString());
    // Waits for the success toast, which has to name the archive that was found in the folder.
    toastStartingWith("File [" + archives().first() + "] saved to Downloads", false);
    EXPECT_TRUE(leftMembers().isEmpty()) << leftMembers().join(u',').toStdString();
}

// Unlike a file that fails while it downloads, an entry that cannot even be queued ends the whole
// action.
TEST_F(EntryDownloadsTest, aZipThatStopsPartWayShowsWhyAndLeavesNothing)
{
    const RemoteEntry arrived = plainObject(QStringLiteral("z/first.txt"), "first");
    // The key is 1102 bytes long, while S3 allows 1024. Queueing stops at this second entry, so
    // the message counts one item and the third gets no transfer.
    const RemoteEntry overLong = BrowserStateFixture::file(QStringLiteral("z/") + QString(1100, u'k'), QStringLiteral("text"), 4);
    const RemoteEntry notStarted = plainObject(QStringLiteral("z/third.txt"), "third");

    run(queueZipDownload(inRoot(), {arrived, overLong, notStarted}));
    EXPECT_EQ(snacks, QStringList{QStringLiteral("Queued 1 item(s) for ZIP download.")});
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_TRUE(leftMembers().isEmpty()) << leftMembers().join(u',').toStdString();
    // The transfer carries the same reason as the toast, with "Error: " in front.
    EXPECT_EQ(errorOf(overLong), "Error: " + toastStartingWith(QString(), true));
    // The file queued before the failure must not be left in progress.
    EXPECT_TRUE(settled(arrived));
    EXPECT_EQ(errorOf(notStarted), QStringLiteral("<none>"));
}

// Cancelling one file as the transfers screen does, before its request and while its body arrives: its transfer says so, the other file still makes the
// archive, and the cancelled file leaves nothing behind. The test server hands a body on as fast
// as it is read, so for the second moment a stand-in serves the big file's first MiB and holds the
// rest.
TEST_F(EntryDownloadsTest, aCancelledZipFileIsLeftOutAndLeavesNothing)
{
    const QByteArray bigBytes = patternBytes(4 * mib, 5);
    LoopbackServer holding([&](const LoopbackServer::Request& request) {
        LoopbackServer::Response response = LoopbackServer::plain(200, "OK", request.target.contains("big.bin") ? bigBytes : "kept");
        if (request.target.contains("big.bin"))
            response.holdAfterBytes = mib;
        return response;
    });
    S3Peer standIn = S3Peer::get();
    standIn.endpoint = holding.baseUrl();
    standIn.port = holding.port();
    // Both files also exist on the real server, which answers in the first round and in the last
    // part of the test.
    const RemoteEntry kept = plainObject(QStringLiteral("c/kept.txt"), "kept");
    const RemoteEntry big = plainObject(QStringLiteral("c/big.bin"), bigBytes);
    const QString bigKey = sha256Hex(big.id.toUtf8());
    // Holds as soon as a transfer is registered under the big file's id, which is before its
    // request goes out.
    const auto queued = [&] { return transfers.transfers().find(bigKey) != nullptr; };
    // Half a MiB written into the private folder (a download writes a hidden temporary file
    // first): only the big file's body gets there.
    const auto inBody = [&] {
        QDirIterator files(tempDir.filePath(QStringLiteral("zip-download")), QDir::Files | QDir::Hidden,
                           QDirIterator::Subdirectories);
        while (files.hasNext()) {
            if (QFileInfo(files.next()).size() >= mib / 2)
                return true;
        }
        return false;
    };
    struct Moment {
        const char* name;
        std::function<bool()> reached;
        std::optional<StorageProfile> profile;
    };
    const Moment moments[] = {{"as it is queued", queued, std::nullopt},
                              {"while its body arrives", inBody, standIn.profile(QStringLiteral("held"))}};
    for (const Moment& moment : moments) {
        SCOPED_TRACE(moment.name);
        if (moment.profile)
            env.session.setActiveProfile(*moment.profile);
        // The archive of the round before would otherwise be counted in this one.
        removeArchives();
        // Also fails when the moment was not reached, so a round in which nothing was cancelled
        // cannot pass unnoticed.
        ASSERT_TRUE(zipCancellingWhen({kept, big}, bigKey, moment.reached));

        EXPECT_EQ(errorOf(big), QStringLiteral("Download cancelled"));
        EXPECT_EQ(errorOf(kept), QString());
        ASSERT_EQ(archives().size(), 1);
        EXPECT_EQ(readArchive(downloads() + u'/' + archives().first()).keys(), QStringList{QStringLiteral("kept.txt")});
        EXPECT_TRUE(leftMembers().isEmpty()) << leftMembers().join(u',').toStdString();
        // The cancelled transfer stays in the map until it is removed. Left there, it would make
        // the queued condition true before the next download had registered anything.
        transfers.removeTransfers({bigKey});
    }

    // The only file cancelled: nothing to archive, so no archive, and no toast claims one.
    const QString savedToDownloads = QStringLiteral("saved to Downloads");
    // The earlier rounds each made an archive and may still have toasts on the way. Taking the
    // count after the delay makes any later increase belong to the cancelled download.
    const qsizetype savedBefore = shownToastsEndingWith(savedToDownloads);
    env.session.setActiveProfile(objects.profile());
    removeArchives();
    ASSERT_TRUE(zipCancellingWhen({big}, bigKey, queued));
    EXPECT_EQ(errorOf(big), QStringLiteral("Download cancelled"));
    EXPECT_TRUE(archives().isEmpty());
    EXPECT_TRUE(leftMembers().isEmpty()) << leftMembers().join(u',').toStdString();
    EXPECT_EQ(shownToastsEndingWith(savedToDownloads), savedBefore);
}

TEST_F(EntryDownloadsTest, openDownloadsIntoAFolderPerIdAndHandsTheFileToTheOpener)
{
    QList<QUrl> opened;
    bool opens = true;
    // Stands in for the desktop's opener and records each address it is given. It reads the flag
    // by reference, so changing the flag later makes the same opener refuse.
    parts.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return opens;
    };
    // The same file name under two keys. If the cache used the name alone, the second file would
    // overwrite the first or be taken for it.
    const RemoteEntry one = plainObject(QStringLiteral("x/same.txt"), "from x");
    const RemoteEntry other = plainObject(QStringLiteral("y/same.txt"), "from y");

    for (const RemoteEntry& entry : {one, other}) {
        run(openWithSystemApp(inRoot(), entry));
        // The next open starts only when the dialog of this one has closed, since the progress
        // dialog is shared.
        waitUntil([] { return !Feedback::instance().progressShowing(); });
    }
    ASSERT_EQ(opened.size(), 2);
    const QString first = opened[0].toLocalFile();
    EXPECT_EQ(first, previewCacheFile(directories, objects.profile(), one));
    // The folder is the SHA-256 of the entry's id in hex and the file keeps its own name, so the
    // application that opens it shows a familiar title.
    EXPECT_TRUE(first.endsWith(sha256Hex(one.id.toUtf8()) + QStringLiteral("/same.txt"))) << first.toStdString();
    EXPECT_EQ(readFile(first), QByteArray("from x"));
    EXPECT_EQ(readFile(opened[1].toLocalFile()), QByteArray("from y"));

    // No application: its snackbar.
    opens = false;
    run(openWithSystemApp(inRoot(), one));
    waitUntil([] { return !Feedback::instance().progressShowing(); });
    EXPECT_EQ(snacks.last(), QStringLiteral("No installed application can open this file."));
    // A missing object is no AppError: no "try again", the failure is logged, and nothing opens.
    snacks.clear();
    // Starts after the earlier opens, so the comparison below covers only what the missing file
    // logs.
    LogCapture log;
    const RemoteEntry missing = BrowserStateFixture::file(QStringLiteral("x/missing.txt"), QStringLiteral("text"), 4);
    run(openWithSystemApp(inRoot(), missing));
    waitUntil([] { return !Feedback::instance().progressShowing(); });
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u',').toStdString();
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("WARNING Preview failed. Error: Exception: Error status code: 404")});
    // Two files opened, then one address handed to the refusing opener; the missing file added
    // none.
    EXPECT_EQ(opened.size(), 3);
}

// A failed document load leaves one line in the log, and a presigned address in its text keeps
// none of its query: the address works for anyone holding it until it expires.
TEST_F(EntryDownloadsTest, aFailedDocumentLoadIsLoggedWithoutTheAddresssQuery)
{
    const QString address = QStringLiteral("http://127.0.0.1:9/b/doc.pdf?X-Amz-Algorithm=AWS4-HMAC-SHA256&X-Amz-Date=20240305T140501Z"
                                           "&X-Amz-Expires=604800&X-Amz-SignedHeaders=host&X-Amz-Signature=abc123");
    // Replaces the download with one that fails with a fixed text, so no connection to the address
    // is attempted.
    previewSeams().downloadToPreviewCache = [address](RemoteEntry) -> QCoro::Task<std::optional<QString>> {
        // The co_return after the throw makes the lambda a coroutine. The exception is then kept
        // in the task and reaches the view when it awaits the result, as in a real download.
        throw DownloadError("Failed to read " + address);
        co_return std::nullopt;
    };
    LogCapture log;
    PdfPreviewState view;
    view.setServices(&services);
    view.setEntry(BrowserStateFixture::file(QStringLiteral("doc.pdf"), QStringLiteral("pdf"), 10));
    run(view.load());
    // The path stays readable in the log, and everything after the question mark becomes "***".
    EXPECT_EQ(log.lines(), QStringList{QStringLiteral("WARNING Preview failed. Error: Exception: Failed to read "
                                                      "http://127.0.0.1:9/b/doc.pdf?***")});
    EXPECT_TRUE(view.source().isEmpty());
}

// A received share's files are read with the share's own profile: the receiving side needs no
// profile of its own to download them or open them.
TEST_F(EntryDownloadsTest, aReceivedSharesFilesDownloadAndOpenWithoutAProfileOfTheirOwn)
{
    QList<QUrl> opened;
    parts.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    RemoteEntry shared = plainObject(QStringLiteral("share/shared.txt"), "shared bytes");
    // Signed here, while the owner's profile is at hand. The receiving side uses this address and
    // needs no key of its own.
    shared.fullUrl = QString::fromUtf8(presignObjectUrl(shared.id, std::nullopt, false, std::nullopt, objects.profile()));
    ActiveRouter::instance().set(&router);
    const QString manifest = QStringLiteral("http://127.0.0.1:9/m.json");
    // The share route carries the manifest's address as URL-safe Base64, so the slashes and the
    // colon in it do not break the path.
    run(router.navigate(Router::Operation::Go, "/s/" + QString::fromLatin1(manifest.toUtf8().toBase64(QByteArray::Base64UrlEncoding))));
    // The route must have given the router a share profile before the active one is taken away,
    // because the downloads below rely on it.
    ASSERT_TRUE(router.shareLinkProfile());
    Location received;
    initSharedFilesLocation(received, manifest);
    openLocation(received);
    // Removed only after the object was stored and its address signed; both steps use the owner's
    // profile.
    env.session.setActiveProfile(std::nullopt);

    run(downloadEntries(contextIn(received), {shared}));
    // "shared bytes" is 12 bytes long, so this size means the whole file has arrived.
    waitUntil([&] { return QFileInfo(downloads() + QStringLiteral("/shared.txt")).size() == 12; });
    EXPECT_EQ(readFile(downloads() + QStringLiteral("/shared.txt")), QByteArray("shared bytes"));

    run(openWithSystemApp(contextIn(received), shared));
    ASSERT_EQ(opened.size(), 1);
    EXPECT_EQ(readFile(opened.first().toLocalFile()), QByteArray("shared bytes"));
    // The router is a member of the fixture, so the process-wide pointer to it has to be cleared
    // before the fixture is destroyed.
    ActiveRouter::instance().set(nullptr);
}

TEST_F(EntryDownloadsTest, dismissingTheProgressDialogOpensNothing)
{
    QList<QUrl> opened;
    parts.openUrl = [&](const QUrl& url) {
        opened.append(url);
        return true;
    };
    // 48 MiB give the dismissal time to arrive while the download is still running.
    const RemoteEntry big = cryptObject(QStringLiteral("big.bin"), patternBytes(48 * mib, 4));
    // The dialog is dismissed from the event loop and not inside the signal, so the code that is
    // just showing it finishes first, as it would with a real key press.
    QObject::connect(&Feedback::instance(), &Feedback::progressChanged, &listener, [] {
        if (Feedback::instance().progressShowing())
            QTimer::singleShot(0, [] { Feedback::instance().allowPop(); });
    });
    run(openWithSystemApp(inRoot(), big));
    EXPECT_TRUE(opened.isEmpty());
    EXPECT_TRUE(snacks.isEmpty()) << snacks.join(u',').toStdString();
}

TEST_F(EntryDownloadsTest, theEditedTextGoesUpWithItsUtf8ByteCount)
{
    const S3Peer peer = S3Peer::get();
    // An unencrypted profile, so that the stored bytes can be compared directly with what another
    // client reads.
    env.session.setActiveProfile(downloadProfile(peer, bucket(), false));
    const QString key = QStringLiteral("edit/notes.txt");
    // Nine characters that take 13 bytes in UTF-8. A length counted in characters would announce
    // four bytes too few.
    const QByteArray bytes = QStringLiteral("Grüße, ✓\n").toUtf8();
    EXPECT_TRUE(run(uploadEditedText(transfers, key, bytes)));
    // Reads the object back with awscli, which shares no code with the app. The final "-" sends
    // the content to standard output.
    const ProcessResult fetched = runProcess(QStringLiteral("/usr/bin/aws"),
                                             {QStringLiteral("--endpoint-url"), peer.endpoint, QStringLiteral("s3"),
                                              QStringLiteral("cp"), "s3://" + bucket() + u'/' + key, QStringLiteral("-")},
                                             {}, upload::awsEnvironment(peer));
    EXPECT_EQ(fetched.exitCode, 0) << fetched.err.toStdString();
    EXPECT_TRUE(fetched.out == bytes);

    // A server that refuses the upload gives no result (the text view keeps editing).
    LoopbackServer refusing([](const LoopbackServer::Request&) {
        return LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
    });
    S3Peer standIn = peer;
    standIn.endpoint = refusing.baseUrl();
    standIn.port = refusing.port();
    env.session.setActiveProfile(standIn.profile(QStringLiteral("refused")));
    EXPECT_FALSE(run(uploadEditedText(transfers, key, bytes)));
}

// The text view's Save through the app's own save action: what it stored reads back through
// rclone's crypt remote (encrypted profile) and through awscli (plain profile).
TEST_F(EntryDownloadsTest, theTextViewsSaveReadsBackThroughRcloneAndAwscli)
{
    // Installs the app's own actions behind the preview's seams, so Save runs the real upload.
    // TearDown puts the defaults back.
    installPreviewSeams(parts);
    const S3Peer peer = S3Peer::get();
    const QByteArray original("first line\n");
    const QString added = QStringLiteral("Grüße aus Zürich ✓ 東京\n");
    const QByteArray expected = original + added.toUtf8();
    // Each case brings its own way of storing the text and of reading it back; storing may also
    // switch the active profile.
    struct Case {
        const char* profile;
        std::function<RemoteEntry()> stored;
        std::function<ProcessResult(const RemoteEntry&)> readBack;
    };
    const Case cases[] = {
        {"encrypted", [&] { return cryptObject(QStringLiteral("saved-by-view.txt"), original); },
         [&](const RemoteEntry&) {
             // rclone decrypts both name and content with the same password, so reading by the
             // plain name shows that the save kept the encrypted key as well as the format.
             Rclone rclone(downloadPassword(), "s3:" + bucket(), false);
             rclone.addS3Remote(peer);
             return rclone.run({QStringLiteral("cat"), QStringLiteral("secret:saved-by-view.txt")});
         }},
        {"plain",
         [&] {
             // The profile is switched before the object is put and the view is opened, so loading
             // and saving both work unencrypted. This case comes last, since the encrypted one
             // needs the profile set in SetUp.
             env.session.setActiveProfile(downloadProfile(peer, bucket(), false));
             return plainObject(QStringLiteral("view/saved.txt"), original);
         },
         [&](const RemoteEntry& entry) {
             return runProcess(QStringLiteral("/usr/bin/aws"),
                               {QStringLiteral("--endpoint-url"), peer.endpoint, QStringLiteral("s3"), QStringLiteral("cp"),
                                "s3://" + bucket() + u'/' + entry.id, QStringLiteral("-")},
                               {}, upload::awsEnvironment(peer));
         }},
    };
    // The toast count covers the whole test, so the expected number grows by one per case: 1 after
    // the first save, 2 after the second.
    qsizetype saves = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.profile);
        // Called before the view is opened, because it stores the object and chooses the profile
        // the view will use.
        const RemoteEntry entry = c.stored();
        const auto view = openText(entry);
        ASSERT_EQ(view->text(), QString::fromUtf8(original));
        // The first press enters editing, and only then is the text changed. The second press
        // saves the original line with the added one after it.
        pressTextButton(*view);
        view->setText(view->text() + added);
        pressTextButton(*view);
        EXPECT_FALSE(view->editing());
        EXPECT_EQ(shownToastsEndingWith(TextPreviewState::savedMessage), ++saves);
        const ProcessResult fetched = c.readBack(entry);
        EXPECT_EQ(fetched.exitCode, 0) << fetched.err.toStdString();
        EXPECT_EQ(fetched.out, expected);
    }
}

// A server that refuses the upload (403, a LoopbackServer as the profile's endpoint that serves
// the text but takes no PUT): the view stays in editing with the edited text and shows the failure.
TEST_F(EntryDownloadsTest, aRefusedSaveKeepsEditingAndTheEditedText)
{
    installPreviewSeams(parts);
    const QByteArray original("draft\n");
    // Answers any GET with the original text and refuses the other methods, so loading works and
    // saving fails.
    LoopbackServer refusing([&](const LoopbackServer::Request& request) {
        if (request.method == "GET")
            return LoopbackServer::plain(200, "OK", original);
        return LoopbackServer::xml(403, "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>");
    });
    S3Peer standIn = S3Peer::get();
    standIn.endpoint = refusing.baseUrl();
    standIn.port = refusing.port();
    env.session.setActiveProfile(standIn.profile(QStringLiteral("refused")));
    const auto view = openText(BrowserStateFixture::file(QStringLiteral("notes/draft.txt"), QStringLiteral("text"),
                                                         original.size()));
    ASSERT_EQ(view->text(), QString::fromUtf8(original));
    pressTextButton(*view);
    const QString edited = QStringLiteral("draft\nnot lost ✓\n");
    view->setText(edited);

    pressTextButton(*view);
    // The refused save must leave both the mode and the text as they were, so the user can try
    // again without typing anything anew.
    EXPECT_TRUE(view->editing());
    EXPECT_EQ(view->text(), edited);
    toastStartingWith(TextPreviewState::saveFailedMessage, true);
    // Makes sure that a PUT really reached the server. Otherwise a save that failed before sending
    // would pass as a refused one.
    const QList<LoopbackServer::Request> requests = refusing.requests();
    EXPECT_TRUE(std::any_of(requests.begin(), requests.end(),
                            [](const LoopbackServer::Request& request) { return request.method == "PUT"; }));
}

} // namespace

namespace {

// Posing as Android: a mixed selection makes only the missing entry offline, an all-offline one
// in the offline root leaves the listing at once.
TEST_F(EntryDownloadsTest, theOfflineToggleKeepsWhatIsMissingAndDropsWhatIsKept)
{
    Platform::overrideForTesting(PlatformKind::Android);
    const RemoteEntry kept = plainObject(QStringLiteral("off/kept.txt"), "kept");
    const RemoteEntry missing = plainObject(QStringLiteral("off/missing.txt"), "missing");
    // Puts just this entry into the offline store, which makes the selection below a mixed one.
    keepOffline({kept});
    QList<QString> walked;
    // Replaces the offline store's download with one that records the id and ends at once, so the
    // test sees which entries are fetched without moving any bytes.
    offlineFiles.setDownload([&walked](RemoteEntry entry, QString) -> QCoro::Task<QString> {
        walked.append(entry.id);
        co_return QString();
    });
    driveState.setEntrySelected(kept.id, true);
    run(createEntryAction(DriveContextAction::toggleOffline, inRoot(), {kept, missing})->run());
    // The files are fetched after the action has answered, so the first recorded id is awaited.
    // The entry already kept must not appear in the list.
    waitUntil([&] { return !walked.isEmpty(); });
    EXPECT_EQ(walked, QList<QString>{missing.id});
    EXPECT_EQ(snacks.last(), QStringLiteral("Making files offline."));
    // Making files offline leaves the selection alone; the second half of the test shows that
    // dropping them from the offline root clears it.
    EXPECT_EQ(driveState.selection().ids(), QStringList{kept.id});

    Location offline;
    initOfflineRootLocation(offline);
    openLocation(offline);
    // The entry has to be in the open listing first, or its absence at the end would prove
    // nothing.
    driveState.addEntry(kept);
    // Every entry passed is already kept, so the same action now works the other way and drops it
    // from the offline files.
    run(createEntryAction(DriveContextAction::toggleOffline, contextIn(offline), {kept})->run());
    EXPECT_EQ(snacks.last(), QStringLiteral("Files will no longer be available offline"));
    EXPECT_TRUE(driveState.selection().ids().isEmpty());
    EXPECT_TRUE(std::none_of(driveState.entries().begin(), driveState.entries().end(),
                             [&](const RemoteEntry& entry) { return entry.id == kept.id; }));
}

} // namespace
