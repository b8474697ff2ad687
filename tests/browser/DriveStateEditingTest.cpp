#include "browser/listing/DriveState.h"
#include "browser/editing/EntrySheetState.h"

#include "core/Feedback.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"

#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "support/UploadRunnerDriveFixture.h"

#include <QSignalSpy>
#include <stdexcept>

using namespace tessary;
using namespace tessary::test;

namespace {

// The browser state's creation and renaming, and the dialog state's submission, over a fresh
// bucket of the S3 test server through the recording proxy; the sync runner's calls are recorded.
class DriveStateEditing : public UploadRunnerDriveTest {
protected:
    void SetUp() override
    {
        UploadRunnerDriveTest::SetUp();
        setProfileSession(&session_);
        errorToasts_ = QObject::connect(&Feedback::instance(), &Feedback::snackRequested,
                                        [this](const QString& text, const QVariant& color) {
                                            if (color.value<QColor>() == Feedback::errorToastColor)
                                                errorToasts.append(text);
                                        });
    }
    void TearDown() override
    {
        QObject::disconnect(errorToasts_);
        setProfileSession(nullptr);
        UploadRunnerDriveTest::TearDown();
    }

    // A profile on a fresh bucket (versioned ones keep supportVersioning unset, which counts as
    // on; the others turn it off), names encrypted when asked.
    void useProfile(bool encryptedNames, bool versioned = false)
    {
        bucket_ = peer_.freshBucket(versioned);
        StorageProfile active = profile(encryptedNames ? std::optional<QString>(QStringLiteral("names")) : std::nullopt);
        if (!versioned)
            active.supportVersioning = false;
        activate(active);
    }
    // The root, or the folder of that plain path, shown with the entries listed (nothing loaded).
    void show(const QString& folderPath, const QList<RemoteEntry>& listed)
    {
        Location location;
        if (folderPath.isEmpty())
            initRootLocation(location);
        else
            location = folderLocation(key(folderPath + u'/'));
        location.skipLoad = true;
        driveState_->openLocation(location);
        driveState_->resetListing();
        driveState_->applyEntries(listed);
    }
    QString key(const QString& plainPath) const { return encryptRemotePath(plainPath, *session_.activeProfile()); }
    // A listed folder of that plain path (no trailing "/").
    RemoteEntry listedFolder(const QString& path) const
    {
        RemoteEntry folder = folderEntry(key(path + u'/'));
        folder.filePath = path + u'/';
        folder.name = lastPathSegment(path);
        return folder;
    }
    RemoteEntry listedFile(const QString& path) const
    {
        RemoteEntry file;
        file.id = key(path);
        file.filePath = path;
        file.name = lastPathSegment(path);
        return file;
    }
    QStringList listedPaths() const
    {
        QStringList paths;
        for (const RemoteEntry& entry : driveState_->entries())
            paths.append(entry.filePath.value_or(QStringLiteral("<none>")));
        return paths;
    }
    RemoteEntry renamed(const RemoteEntry& entry, const QString& newName)
    {
        const DriveService::LateFailureReport report = [this](const QString& message) {
            lateFailures.append(message);
        };
        return run(driveState_->renameEntry(report, entry, newName));
    }

    QStringList errorToasts;
    QStringList lateFailures;

private:
    QMetaObject::Connection errorToasts_;
};

TEST_F(DriveStateEditing, CreatedEntriesGoAfterTheListedFoldersAndAreTypedByTheirNames)
{
    for (const bool encrypted : {false, true}) {
        for (const QString& folder : {QString(), QStringLiteral("docs")}) {
            SCOPED_TRACE((encrypted ? "names encrypted, in " : "plain names, in ") + folder.toStdString());
            useProfile(encrypted);
            const QString prefix = folder.isEmpty() ? QString() : folder + u'/';
            show(folder, {listedFolder(prefix + "a"), listedFolder(prefix + "b"), listedFile(prefix + "f.txt")});
            syncedPaths_.clear();
            QSignalSpy changed(driveState_.get(), &DriveState::changed);

            const RemoteEntry x = run(driveState_->createFolder(QStringLiteral("x")));
            EXPECT_EQ(x.id, key(prefix + "x/"));
            EXPECT_EQ(x.filePath, prefix + "x/");
            EXPECT_EQ(x.name, QStringLiteral("x"));
            EXPECT_EQ(x.type, QStringLiteral("folder"));
            EXPECT_EQ(changed.size(), 1);
            const RemoteEntry notes = run(driveState_->createFile(QStringLiteral("NOTES.TXT")));
            EXPECT_EQ(notes.type, QStringLiteral("text"));
            EXPECT_EQ(notes.id, key(prefix + "NOTES.TXT"));
            const RemoteEntry readme = run(driveState_->createFile(QStringLiteral("README")));
            EXPECT_EQ(readme.type, QStringLiteral("file"));
            // A new file shows its size and time at once: nothing, written just now.
            for (const RemoteEntry& created : {notes, readme}) {
                EXPECT_EQ(created.fileSize, 0);
                ASSERT_TRUE(created.updatedAt);
                EXPECT_LT(qAbs(created.updatedAt->secsTo(QDateTime::currentDateTimeUtc())), 600);
            }

            // Each new entry goes after the folders listed at its creation, ahead of the files.
            EXPECT_EQ(listedPaths(), (QStringList{prefix + "a/", prefix + "b/", prefix + "x/", prefix + "README",
                                                  prefix + "NOTES.TXT", prefix + "f.txt"}));
            EXPECT_EQ(changed.size(), 3);
            EXPECT_EQ(entryCache_.get(notes.id), notes);
            // Files start the sync of their keys; folders do not.
            EXPECT_EQ(syncedPaths_, (QStringList{notes.id, readme.id}));
            const QStringList stored = storedKeys();
            for (const QString& created : {x.id, notes.id, readme.id})
                EXPECT_TRUE(stored.contains(created)) << created.toStdString();

            // A folder listed already is not listed twice, but the cache gets the created one.
            entryCache_.clear();
            const QStringList before = listedPaths();
            const RemoteEntry again = run(driveState_->createFolder(QStringLiteral("a")));
            EXPECT_EQ(listedPaths(), before);
            EXPECT_EQ(entryCache_.get(key(prefix + "a/")), again);
        }
    }
}

TEST_F(DriveStateEditing, ARenamedEntryKeepsItsPlaceUnderItsNewIdAndSyncsBothKeys)
{
    struct Case {
        const char* name;
        bool encrypted;
        bool versioned;
    };
    for (const Case& c : {Case{"plain", false, false}, Case{"encrypted names, versioned", true, true}}) {
        SCOPED_TRACE(c.name);
        useProfile(c.encrypted, c.versioned);
        show(QString(), {listedFolder(QStringLiteral("z")), listedFile(QStringLiteral("f.txt"))});
        const RemoteEntry file = run(driveState_->createFile(QStringLiteral("a.txt")));
        const RemoteEntry folder = run(driveState_->createFolder(QStringLiteral("d")));
        ASSERT_EQ(listedPaths(), (QStringList{"z/", "d/", "a.txt", "f.txt"}));
        syncedPaths_.clear();
        QSignalSpy changed(driveState_.get(), &DriveState::changed);

        const RemoteEntry renamedFile = renamed(file, QStringLiteral("b.txt"));
        EXPECT_EQ(renamedFile.id, key(QStringLiteral("b.txt")));
        EXPECT_EQ(renamedFile.filePath, QStringLiteral("b.txt"));
        EXPECT_EQ(renamedFile.name, QStringLiteral("b.txt"));
        EXPECT_EQ(renamedFile.type, file.type);
        const RemoteEntry renamedFolder = renamed(folder, QStringLiteral("e"));
        EXPECT_EQ(renamedFolder.id, key(QStringLiteral("e/")));
        EXPECT_EQ(renamedFolder.filePath, QStringLiteral("e/"));
        EXPECT_EQ(renamedFolder.name, QStringLiteral("e"));

        EXPECT_EQ(listedPaths(), (QStringList{"z/", "e/", "b.txt", "f.txt"}));
        EXPECT_EQ(driveState_->entries()[2], renamedFile);
        EXPECT_EQ(changed.size(), 2);
        // The cache answers for the new id; the old one stays.
        EXPECT_EQ(entryCache_.get(renamedFile.id), renamedFile);
        EXPECT_EQ(entryCache_.get(file.id), file);
        EXPECT_EQ(entryCache_.get(renamedFolder.id), renamedFolder);
        EXPECT_EQ(syncedPaths_, (QStringList{file.id, renamedFile.id, folder.id, renamedFolder.id}));
        const QStringList stored = storedKeys();
        EXPECT_TRUE(stored.contains(renamedFile.id));
        EXPECT_TRUE(stored.contains(renamedFolder.id));
        EXPECT_FALSE(stored.contains(file.id));
        EXPECT_FALSE(stored.contains(folder.id));
        EXPECT_TRUE(lateFailures.isEmpty());
    }
}

TEST_F(DriveStateEditing, AnUnchangedNameSendsNoRequestAndClosesTheDialog)
{
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "names encrypted" : "plain names");
        useProfile(encrypted);
        show(QString(), {});
        const RemoteEntry file = run(driveState_->createFile(QStringLiteral("a.txt")));
        const RemoteEntry folder = run(driveState_->createFolder(QStringLiteral("d")));
        const QStringList stored = storedKeys();
        proxy_->clearRequests();

        for (const RemoteEntry& entry : {file, folder}) {
            EntrySheetState sheet(*driveState_, QString(), entry);
            QSignalSpy finished(&sheet, &EntrySheetState::finished);
            run(sheet.submit(*entry.name));
            EXPECT_EQ(finished.size(), 1);
            EXPECT_EQ(sheet.result(), entry);
            EXPECT_EQ(sheet.nameError(), QString());
        }
        EXPECT_TRUE(proxy_->requests().isEmpty());
        EXPECT_EQ(storedKeys(), stored);
        EXPECT_EQ(listedPaths(), (QStringList{"d/", "a.txt"}));
    }
}

TEST_F(DriveStateEditing, ASubmissionHidesTheProgressDialogAndClearsBusyHoweverItEnds)
{
    useProfile(false);
    show(QString(), {});
    const RemoteEntry taken = run(driveState_->createFile(QStringLiteral("a.txt")));
    Feedback& feedback = Feedback::instance();

    struct Case {
        const char* name;
        QString kind;
        QString typed;
        QString fieldError; // empty: the dialog closes
    };
    const QList<Case> cases{
        {"created", QStringLiteral("folder"), QStringLiteral("new"), QString()},
        {"name taken", QStringLiteral("file"), QStringLiteral("a.txt"),
         QStringLiteral("An item with this name already exists.")},
        {"empty name", QStringLiteral("file"), QString(), QStringLiteral("Invalid object name: ")},
        {"empty segment", QStringLiteral("folder"), QStringLiteral("a//b"), QStringLiteral("Invalid object name: a//b")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EntrySheetState sheet(*driveState_, c.kind, std::nullopt);
        QSignalSpy finished(&sheet, &EntrySheetState::finished);
        bool progressShown = false;
        bool busyWhileShown = false;
        const auto watchProgress = QObject::connect(&feedback, &Feedback::progressChanged, [&] {
            progressShown = progressShown || feedback.progressShowing();
        });
        const auto watchBusy = QObject::connect(&sheet, &EntrySheetState::changed, [&] {
            busyWhileShown = busyWhileShown || (sheet.busy() && feedback.progressShowing());
        });
        const QByteArray before = storedBytes(taken.id);

        run(sheet.submit(c.typed));
        QObject::disconnect(watchProgress);
        QObject::disconnect(watchBusy);

        EXPECT_TRUE(progressShown);
        EXPECT_TRUE(busyWhileShown);
        EXPECT_FALSE(feedback.progressShowing());
        EXPECT_FALSE(sheet.busy());
        EXPECT_EQ(sheet.nameError(), c.fieldError);
        EXPECT_EQ(finished.size(), c.fieldError.isEmpty() ? 1 : 0);
        EXPECT_EQ(sheet.result().has_value(), c.fieldError.isEmpty());
        EXPECT_EQ(storedBytes(taken.id), before);
    }

    // Errors that are not the storage's go on, after the same clean-up; the field shows nothing.
    EntrySheetState odd(*driveState_, QStringLiteral("link"), std::nullopt);
    try {
        run(odd.submit(QStringLiteral("x")));
        ADD_FAILURE() << "an unknown kind was accepted";
    } catch (const std::invalid_argument& error) {
        EXPECT_STREQ(error.what(), "Invalid fileType: link");
    }
    EXPECT_FALSE(feedback.progressShowing());
    EXPECT_FALSE(odd.busy());
    EXPECT_EQ(odd.nameError(), QString());
}

TEST_F(DriveStateEditing, AFailedVersionRemovalShowsAnErrorToastAndTheNewNameStays)
{
    useProfile(false, true);
    show(QString(), {});
    const RemoteEntry file = run(driveState_->createFile(QStringLiteral("a.txt")));
    // The first DeleteObjects writes the delete markers, the second removes the copied versions.
    auto deletes = std::make_shared<int>(0);
    proxy_->setErrorFilter([deletes](const UploadProxy::Request& request) {
        return request.method == "POST" && request.hasQuery(QStringLiteral("delete")) && ++*deletes >= 2;
    });

    EntrySheetState sheet(*driveState_, QString(), file);
    QSignalSpy finished(&sheet, &EntrySheetState::finished);
    run(sheet.submit(QStringLiteral("b.txt")));

    waitUntil([this] { return !errorToasts.isEmpty(); });
    EXPECT_EQ(errorToasts, QStringList{QStringLiteral("Refused by the test proxy")});
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(sheet.nameError(), QString());
    ASSERT_TRUE(sheet.result());
    EXPECT_EQ(sheet.result()->name, QStringLiteral("b.txt"));
    EXPECT_EQ(listedPaths(), QStringList{QStringLiteral("b.txt")});
    EXPECT_EQ(storedKeys(), QStringList{QStringLiteral("b.txt")});
}

TEST_F(DriveStateEditing, TheDialogsTitleNamesItsKind)
{
    useProfile(false);
    RemoteEntry image = listedFile(QStringLiteral("p.jpg"));
    image.type = QStringLiteral("image");
    struct Case {
        QString kind;
        std::optional<RemoteEntry> entry;
        QString title;
        QString action;
        QString initialName;
    };
    const QList<Case> cases{
        {QStringLiteral("file"), std::nullopt, QStringLiteral("Create file"), QStringLiteral("Create"), QString()},
        {QStringLiteral("folder"), std::nullopt, QStringLiteral("Create folder"), QStringLiteral("Create"), QString()},
        {QString(), image, QStringLiteral("Rename file"), QStringLiteral("Rename"), QStringLiteral("p.jpg")},
        {QStringLiteral("file"), listedFolder(QStringLiteral("d")), QStringLiteral("Rename folder"),
         QStringLiteral("Rename"), QStringLiteral("d")},
    };
    for (const Case& c : cases) {
        const EntrySheetState sheet(*driveState_, c.kind, c.entry);
        EXPECT_EQ(sheet.title(), c.title);
        EXPECT_EQ(sheet.actionLabel(), c.action);
        EXPECT_EQ(sheet.initialName(), c.initialName);
    }
}

} // namespace
