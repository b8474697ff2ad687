#include "browser/uploads/AddContentSheet.h"
#include "browser/uploads/ContentUploads.h"

#include "core/Feedback.h"
#include "platform/DeviceInfo.h"
#include "platform/Platform.h"
#include "storage/RemotePath.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadRunner.h"

#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/QtPrinters.h"
#include "support/UploadRunnerDriveFixture.h"

#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFile>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

using namespace tessary;
using namespace tessary::test;

namespace {

// Answers as told; with a gate, only once the gate's timer fires.
class StandInFilePicker : public FilePicker {
public:
    QCoro::Task<PickedFiles> pickFiles() override
    {
        // Leave gate null for an answer at once. A timeout that fires before this await is reached
        // is missed, so the timer has to be started after the pick has begun.
        if (gate)
            co_await qCoro(gate, &QTimer::timeout);
        co_return files;
    }
    QCoro::Task<std::optional<QString>> pickDirectory() override
    {
        if (gate)
            co_await qCoro(gate, &QTimer::timeout);
        co_return directory;
    }

    PickedFiles files;
    std::optional<QString> directory;
    // Not owned; the timer has to live until the pick it holds back has resumed.
    QTimer* gate = nullptr;
};

class StandInMediaPicker : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickMedia(PickedMediaKind, MediaPickSource) override
    {
        // Waits whatever kind and source are asked for, so a test that picks media has to start
        // the gate.
        co_await qCoro(&gate, &QTimer::timeout);
        co_return path;
    }

    std::optional<QString> path;
    QTimer gate;
};

// A document tree whose documents are copied as the table says: uri → path below the copy
// folder and what it is; the uri "refused" is refused by the platform.
class StandInDocumentTrees : public DocumentTreeAccess {
public:
    struct Document {
        QString uri;
        QString pathBelow;
        LocalEntryKind kind;
        QString type;
    };

    QCoro::Task<std::optional<DocumentTree>> persistedTree(QString) override { co_return persisted; }
    QCoro::Task<std::optional<DocumentTree>> chooseTree() override
    {
        if (chooserFails)
            throw std::runtime_error("the chooser went away");
        co_return chosen;
    }
    QCoro::Task<std::optional<QStringList>> listDocuments(DocumentTree) override
    {
        QStringList uris;
        for (const Document& document : documents)
            uris.append(document.uri);
        co_return uris;
    }
    QCoro::Task<LocalDocumentCopy> copyDocument(QString uri, QString copyFolder) override
    {
        if (uri == QLatin1String("refused"))
            throw DocumentCopyRefusedError("not allowed");
        // Other uris must come from the table, since the row found is used directly.
        const auto document = std::find_if(documents.begin(), documents.end(),
                                           [&](const Document& candidate) { return candidate.uri == uri; });
        const QString path = QDir(copyFolder).filePath(document->pathBelow);
        if (document->kind == LocalEntryKind::folder) {
            QDir().mkpath(path);
        } else {
            // The parent is made here too, so beach/b.jpg can be copied whether or not beach came
            // first. An entry of kind other also becomes an ordinary file; the returned kind and
            // type are what tell it apart.
            QDir().mkpath(QFileInfo(path).path());
            upload::writePatternFile(path, 100, 3);
        }
        co_return LocalDocumentCopy{path, document->kind, document->type};
    }

    std::optional<DocumentTree> persisted;
    std::optional<DocumentTree> chosen;
    bool chooserFails = false;
    QList<Document> documents;
};

class ContentUploadsTest : public UploadRunnerDriveTest {
protected:
    void SetUp() override
    {
        UploadRunnerDriveTest::SetUp();
        auto files = std::make_unique<StandInFilePicker>();
        auto media = std::make_unique<StandInMediaPicker>();
        auto trees = std::make_unique<StandInDocumentTrees>();
        // The plain pointers are taken before the pickers are moved into uploads_, which owns them
        // from then on; they are valid until uploads_ is reset.
        filePicker_ = files.get();
        mediaPicker_ = media.get();
        documentTrees_ = trees.get();
        uploads_ = std::make_unique<ContentUploads>(*driveState_, *manager_, session_,
                                                    [this]() -> FeatureUsageReporter& { return usageReporter_; },
                                                    ContentPickers{std::move(files), std::move(media), std::move(trees)},
                                                    QDir(imports_.path()).filePath(QStringLiteral("copies")));
        openFolder(QString());
    }

    void TearDown() override
    {
        // uploads_ refers to the drive state, the manager and the session, so it goes before the
        // base fixture is taken down. Undoing the overrides here also covers a test that an
        // assertion ended early.
        uploads_.reset();
        DeviceInfo::setForTesting(std::nullopt);
        Platform::resetOverride();
        UploadRunnerDriveTest::TearDown();
    }

    // A file of the temporary folder at that relative path, parents made.
    QString localFile(const QString& relative) const
    {
        const QString path = QDir(folder_.path()).filePath(relative);
        QDir().mkpath(QFileInfo(path).path());
        upload::writePatternFile(path, 200, 5);
        return path;
    }

    // The folder's uploads of the map and the queue: local path below the temporary folder →
    // parent id.
    QMap<QString, QString> queuedParents() const
    {
        // An upload may still wait or already be among the transfers when this is read, so both
        // are gathered. Keyed by path, an upload found in both counts once, as would two uploads
        // of one file.
        QMap<QString, QString> parents;
        const auto add = [&](const UploadTransfer& item) {
            // Both the path and the destination have to be set. A file at Trip/day1/a.txt below
            // folder_ gives the key "Trip/day1/a.txt" and the value "Trip/day1/".
            parents.insert(QDir(folder_.path()).relativeFilePath(*item.fileUpload.path), *item.fileUpload.destination.storedText());
        };
        for (const UploadTransfer& item : manager_->waitingQueue())
            add(item);
        // Transfers of another kind give a null pointer here and are passed over.
        for (const QString& key : manager_->transfers().keys())
            if (const auto* item = std::get_if<UploadTransfer>(manager_->transfers().find(key)))
                add(*item);
        return parents;
    }

    // Picks the folder with the stand-in and runs the folder upload to its end.
    void uploadFolder(const QString& folder)
    {
        filePicker_->directory = folder;
        run(uploads_->uploadPickedFolder([] {}));
        waitForUploads();
    }

    QTemporaryDir imports_;
    StandInFilePicker* filePicker_ = nullptr;
    StandInMediaPicker* mediaPicker_ = nullptr;
    StandInDocumentTrees* documentTrees_ = nullptr;
    std::unique_ptr<ContentUploads> uploads_;
};

// Reads the rows for the platform in force at the call, so the override has to be set first.
QStringList rowNames()
{
    QStringList names;
    for (const AddContentRow row : addContentRows())
        names.append(addContentRowName(row));
    return names;
}

} // namespace

TEST(AddContentRows, eachPlatformOffersItsRowsInOrder)
{
    const struct {
        PlatformKind platform;
        QStringList rows;
    } cases[] = {
        {PlatformKind::Linux, {"createFile", "newFolder", "uploadFiles", "uploadFolder"}},
        {PlatformKind::Android, {"createFile", "newFolder", "uploadFiles", "uploadFolder", "takePhoto", "recordVideo"}},
        {PlatformKind::IOS,
         {"createFile", "newFolder", "uploadImage", "uploadVideo", "uploadFiles", "uploadFolder", "takePhoto",
          "recordVideo"}},
        {PlatformKind::Web, {"createFile", "newFolder", "uploadFiles"}},
    };
    for (const auto& c : cases) {
        Platform::overrideForTesting(c.platform);
        EXPECT_EQ(rowNames(), c.rows) << Platform::name().toStdString();
    }
    // The checks above are expectations, not assertions, so a mismatch does not keep the loop from
    // reaching this reset; a plain TEST has no fixture TearDown to do it.
    Platform::resetOverride();
}

// The folder Photos (a.jpg, 2020/b.jpg) keeps its name as a folder of the one shown, with its
// segments encrypted when the profile encrypts names; the files land under those keys.
TEST_F(ContentUploadsTest, aPickedFolderLandsAsAFolderOfTheCurrentOne)
{
    const struct {
        const char* name;
        std::optional<QString> password;
        QString currentFolder; // plain; "" is the bucket root
    } cases[] = {
        {"plain at the root", std::nullopt, ""},
        {"plain in a folder", std::nullopt, "docs"},
        {"encrypted at the root", QStringLiteral("folder upload"), ""},
        {"encrypted in a folder", QStringLiteral("folder upload"), "docs"},
    };
    // The four cases share one bucket and one manager, so what earlier ones stored is still there.
    // Each makes its local files below a folder named after the case to keep the map's keys apart,
    // and the stored keys are searched, not compared as a whole.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const StorageProfile active = profile(c.password);
        activate(active);
        // The id of docs is its encrypted key when the profile encrypts names, so it is worked out
        // anew for each profile. At the root the id is empty, without a slash.
        const QString folderId = c.currentFolder.isEmpty() ? QString() : objectKey(active, c.currentFolder) + u'/';
        openFolder(folderId);
        const QString caseFolder = QString::fromUtf8(c.name);
        localFile(caseFolder + QStringLiteral("/Photos/a.jpg"));
        localFile(caseFolder + QStringLiteral("/Photos/2020/b.jpg"));

        uploadFolder(QDir(folder_.path()).filePath(caseFolder + QStringLiteral("/Photos")));

        // For "plain in a folder" folderId is "docs/", so a.jpg gets the parent "docs/Photos/" and
        // b.jpg "docs/Photos/2020/"; the case's own folder lies above the chosen one and stays
        // out. Encrypting again here can match only if equal names give equal results under one
        // profile.
        const QString photos = folderId + encryptRemotePath(QStringLiteral("Photos"), active) + u'/';
        const QMap<QString, QString> parents = queuedParents();
        EXPECT_EQ(parents.value(caseFolder + QStringLiteral("/Photos/a.jpg")), photos);
        EXPECT_EQ(parents.value(caseFolder + QStringLiteral("/Photos/2020/b.jpg")),
                  photos + encryptRemotePath(QStringLiteral("2020"), active) + u'/');
        const QString base = c.currentFolder.isEmpty() ? QString() : c.currentFolder + u'/';
        const QStringList stored = storedKeys();
        EXPECT_TRUE(stored.contains(objectKey(active, base + QStringLiteral("Photos/a.jpg")))) << stored.join(' ').toStdString();
        EXPECT_TRUE(stored.contains(objectKey(active, base + QStringLiteral("Photos/2020/b.jpg"))));
    }
}

// Windows paths below the chosen folder become "/"-separated before encryption; a chosen folder
// without a name (a drive's root) adds no empty segment.
TEST_F(ContentUploadsTest, theParentIdOfWindowsPathsAndOfANamelessFolder)
{
    const StorageProfile encrypted = profile(QStringLiteral("windows"));
    Platform::overrideForTesting(PlatformKind::Windows);
    // The last segment is the file and is dropped: 2020\b.jpg leaves 2020, which is joined as
    // docs/ + Photos/ + 2020/. On Unix a backslash is an ordinary character in a name, hence the
    // override.
    EXPECT_EQ(folderUploadParentId(QStringLiteral("docs/"), QStringLiteral("Photos"), QStringLiteral("2020\\b.jpg"),
                                   profile()),
              QStringLiteral("docs/Photos/2020/"));
    EXPECT_EQ(folderUploadParentId(QString(), QStringLiteral("Photos"), QStringLiteral("2020\\b.jpg"), encrypted),
              encryptRemotePath(QStringLiteral("Photos/2020"), encrypted) + u'/');
    Platform::resetOverride();
    // With no folder name the file's own path follows the current folder directly: "docs/" and not
    // "docs//", and at the root "2020/" with no slash in front.
    EXPECT_EQ(folderUploadParentId(QStringLiteral("docs/"), QString(), QStringLiteral("a.jpg"), profile()),
              QStringLiteral("docs/"));
    EXPECT_EQ(folderUploadParentId(QString(), QString(), QStringLiteral("2020/a.jpg"), profile()),
              QStringLiteral("2020/"));
}

TEST_F(ContentUploadsTest, anEmptyFolderSaysSoAndStartsNoRun)
{
    const QString empty = QDir(folder_.path()).filePath(QStringLiteral("Empty"));
    // The inner folder gives the walk an entry to meet that is still no file.
    QDir().mkpath(empty + QStringLiteral("/only folders"));
    QSignalSpy runs(&manager_->uploadRunner(), &UploadRunner::finished);
    LogCapture log;

    uploadFolder(empty);
    waitUntil([this] { return !snacks_.isEmpty(); });

    EXPECT_EQ(snacks_, QStringList{QStringLiteral("No files or no permissions to list files.")});
    EXPECT_EQ(runs.size(), 0);
    EXPECT_FALSE(log.lines().contains(QStringLiteral("INFO Upload is already running")));
    EXPECT_TRUE(queuedParents().isEmpty());
}

// A link to nothing is logged and skipped; links to folders are followed, and one back to a
// folder on the way from the chosen one is not entered again, so the walk ends.
TEST_F(ContentUploadsTest, linksAreFollowedButBrokenOnesAndLoopsAreSkipped)
{
    const QString root = QDir(folder_.path()).filePath(QStringLiteral("Trip"));
    localFile(QStringLiteral("Trip/day1/a.txt"));
    localFile(QStringLiteral("elsewhere/b.txt"));
    ASSERT_TRUE(QFile::link(root, root + QStringLiteral("/day1/back to trip")));
    ASSERT_TRUE(QFile::link(QDir(folder_.path()).filePath(QStringLiteral("elsewhere")), root + QStringLiteral("/linked")));
    // gone.txt is never made; a symbolic link can be created without its target.
    ASSERT_TRUE(QFile::link(QDir(folder_.path()).filePath(QStringLiteral("gone.txt")), root + QStringLiteral("/broken")));
    LogCapture log;

    uploadFolder(root);

    const QMap<QString, QString> parents = queuedParents();
    // A file reached through a link is keyed by the link's place: elsewhere/b.txt goes to
    // Trip/linked/, while the loop adds no second a.txt.
    EXPECT_EQ(parents, (QMap<QString, QString>{{QStringLiteral("Trip/day1/a.txt"), QStringLiteral("Trip/day1/")},
                                               {QStringLiteral("Trip/linked/b.txt"), QStringLiteral("Trip/linked/")}}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Skipping (") + root +
                                     QStringLiteral("/broken) unsupported file type: link")))
        << log.lines().join('\n').toStdString();
    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("Trip/day1/a.txt"), QStringLiteral("Trip/linked/b.txt")}));
}

// The progress dialog covers a picker that takes longer than its grace period, and goes before
// the sheet closes; a picker that answers within it never shows the dialog.
TEST_F(ContentUploadsTest, thePreparingDialogNeverOutlivesThePicker)
{
    QStringList events;
    // Feedback's instance outlives the test and this lambda refers to the local events, so the
    // connection is cut by hand before the list goes out of scope.
    const auto connection = QObject::connect(&Feedback::instance(), &Feedback::progressChanged, [&] {
        events.append(Feedback::instance().progressShowing() ? QStringLiteral("shown") : QStringLiteral("hidden"));
    });
    const SheetCloser close = [&] { events.append(QStringLiteral("closed")); };

    filePicker_->files.paths = {localFile(QStringLiteral("quick.txt"))};
    run(uploads_->uploadPickedFiles(close));
    // Three times the grace period with the event loop running: a dialog timer left over from the
    // quick pick would have fired by now and added to the events.
    QTest::qWait(int(ContentUploads::filePickerGrace.count()) * 3);
    EXPECT_EQ(events, QStringList{QStringLiteral("closed")});
    waitForUploads();
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("quick.txt")});

    events.clear();
    QTimer gate;
    gate.setSingleShot(true);
    filePicker_->gate = &gate;
    filePicker_->files = {};
    // The task runs at once up to the gate and is held in slow, so the test can act while the
    // picker is open.
    QCoro::Task<> slow = uploads_->uploadPickedFiles(close);
    waitUntil([] { return Feedback::instance().progressShowing(); });
    EXPECT_EQ(Feedback::instance().progressMessage(), QStringLiteral("Preparing to upload files"));
    // Started once the dialog is up, so the picker is sure to have outlasted the grace period.
    gate.start(0);
    waitUntil([&] { return events.contains(QStringLiteral("closed")); });
    run(std::move(slow));
    QObject::disconnect(connection);

    EXPECT_EQ(events, (QStringList{QStringLiteral("shown"), QStringLiteral("hidden"), QStringLiteral("closed")}));
    EXPECT_FALSE(Feedback::instance().progressShowing());
}

// A photo from the camera lands in the folder shown when the picker returns.
TEST_F(ContentUploadsTest, aPickedPhotoGoesIntoTheFolderShown)
{
    mediaPicker_->path = localFile(QStringLiteral("IMG_1.jpg"));
    bool closed = false;
    QCoro::Task<> pick = uploads_->pickAndUploadMedia(PickedMediaKind::image, MediaPickSource::camera,
                                                      [&] { closed = true; });
    // The sheet closes before the camera answers, unlike with picked files, where it closes after
    // the picker.
    EXPECT_TRUE(closed);
    // The folder changes while the picker is open. A destination taken at the start would give the
    // key IMG_1.jpg in the root.
    openFolder(QStringLiteral("camera/"));
    mediaPicker_->gate.setSingleShot(true);
    mediaPicker_->gate.start(0);
    run(std::move(pick));
    waitForUploads();
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("camera/IMG_1.jpg")});
}

// On Android 10 and later the chosen tree's documents are copied and queued from the copies,
// keeping the tree's own name; a refused document and one of another type are skipped, and the
// copies go once their uploads have ended.
TEST_F(ContentUploadsTest, anAndroidTreeImportQueuesTheCopiesAndClearsThemAfterTheRun)
{
    Platform::overrideForTesting(PlatformKind::Android);
    DeviceInfo::setForTesting(DeviceInfo{QString(), QStringLiteral("Pixel 8"), 34});
    // The last segment of the tree's path becomes the folder name, Holidays, though the copies
    // themselves lie right below the copy folder, as the logged path of fifo shows.
    documentTrees_->chosen = DocumentTree{QStringLiteral("content://tree/primary%3APictures%2FHolidays"),
                                          QStringLiteral("Pictures/Holidays")};
    // Five documents give two uploads: d1 and d3 are files, d2 is a folder and gets no key of its
    // own, and the last two are skipped.
    documentTrees_->documents = {
        {QStringLiteral("d1"), QStringLiteral("a.jpg"), LocalEntryKind::file, {}},
        {QStringLiteral("d2"), QStringLiteral("beach"), LocalEntryKind::folder, {}},
        {QStringLiteral("d3"), QStringLiteral("beach/b.jpg"), LocalEntryKind::file, {}},
        {QStringLiteral("refused"), {}, LocalEntryKind::file, {}},
        {QStringLiteral("d4"), QStringLiteral("beach/fifo"), LocalEntryKind::other, QStringLiteral("pipe")},
    };
    LogCapture log;

    run(uploads_->uploadPickedFolder([] {}));
    waitForUploads();

    EXPECT_EQ(storedKeys(), (QStringList{QStringLiteral("Holidays/a.jpg"), QStringLiteral("Holidays/beach/b.jpg")}));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Skipping (") + uploads_->importCopyFolder() +
                                     QStringLiteral("/beach/fifo) unsupported file type: pipe")));
    // The copies are removed after the run without a call from the test, so their going is waited
    // for.
    waitUntil([this] { return !QFileInfo::exists(uploads_->importCopyFolder()); });
}

TEST_F(ContentUploadsTest, anAndroidTreeImportWithoutAGrantSaysSo)
{
    Platform::overrideForTesting(PlatformKind::Android);
    DeviceInfo::setForTesting(DeviceInfo{QString(), QStringLiteral("Pixel 8"), 34});
    // No persisted tree is set and the chooser throws, so there is no tree to list. The sheet
    // still closes, and the message differs from the one for an empty folder.
    documentTrees_->chooserFails = true;
    bool closed = false;

    run(uploads_->uploadPickedFolder([&] { closed = true; }));
    waitUntil([this] { return !snacks_.isEmpty(); });

    EXPECT_TRUE(closed);
    EXPECT_EQ(snacks_, QStringList{QStringLiteral("No permissions to list files.")});
    EXPECT_TRUE(queuedParents().isEmpty());
}

// A copy a waiting upload still reads survives the clear; the others go, with the folders left
// empty; the kept one goes once the run that takes it has ended.
TEST_F(ContentUploadsTest, anImportCopyStillQueuedSurvivesTheClear)
{
    const QDir copies(uploads_->importCopyFolder());
    const QString queued = copies.filePath(QStringLiteral("Holidays/a.jpg"));
    const QString done = copies.filePath(QStringLiteral("Holidays/b.jpg"));
    const QString nested = copies.filePath(QStringLiteral("Holidays/beach/c.jpg"));
    for (const QString& path : {queued, done, nested}) {
        QDir().mkpath(QFileInfo(path).path());
        upload::writePatternFile(path, 100, 2);
    }
    // Queued but not run, so it is still waiting when the clear looks for copies in use.
    folderUploads_->enqueueUpload(queued, QStringLiteral("Holidays/"));

    uploads_->clearImportCopies();

    EXPECT_TRUE(QFileInfo::exists(queued));
    EXPECT_FALSE(QFileInfo::exists(done));
    // c.jpg was the last file in beach, so the folder went with it; Holidays stays because a.jpg
    // is still there.
    EXPECT_FALSE(QFileInfo::exists(copies.filePath(QStringLiteral("Holidays/beach"))));

    run(folderUploads_->saveAndRunUploads());
    waitForUploads();
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("Holidays/a.jpg")});
    // No second clearImportCopies() is called here: the end of the run clears the rest, the copy
    // folder included.
    waitUntil([&] { return !QFileInfo::exists(copies.path()); });
}
