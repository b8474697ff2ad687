// Deleting, restoring from the trash and object versions against the S3 test server, with the
// requests recorded on their way by a proxy.
#include "DriveListingFixture.h"

#include "browser/actions/EntryDeletion.h"
#include "storage/S3Listings.h"
#include "storage/SorviError.h"
#include "support/ListingsPeers.h"
#include "support/QtPrinters.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "support/UploadProxy.h"

#include <QThread>

using namespace tessary;
using namespace tessary::test;

namespace {

class DriveServiceDeletion : public DriveListingFixture {
protected:
    // The profile is given the proxy's port, so what the drive sends is recorded, while the
    // helpers below are given the server itself. The versioning flag goes to the bucket and the
    // profile alike, because deletesLatestVersions is asked with the profile.
    void useFreshBucket(bool versioned)
    {
        bucket = peer.freshBucket(versioned);
        profile = upload::uploadProfile(peer, proxy.port(), bucket);
        profile.supportVersioning = versioned;
        session.setActiveProfile(profile);
    }

    // A trailing slash alone makes the entry a folder. No last version is set, which the restore
    // of last versions depends on.
    static RemoteEntry entry(const QString& id)
    {
        RemoteEntry result;
        result.id = id;
        result.name = id;
        result.type = id.endsWith(u'/') ? QStringLiteral("folder") : QStringLiteral("file");
        return result;
    }

    // Sorted, so that expected lists don't depend on paging. In a versioned bucket a key whose
    // latest version is a delete marker is absent here.
    QStringList keys(const QString& prefix = {})
    {
        QStringList result;
        for (const ListObjectsResult& page : run(collect(listAllObjects(listingsClient(peer), bucket, prefix))))
            for (const Object& object : page.objects)
                result.append(*object.key);
        result.sort();
        return result;
    }

    // Every stored version and marker as "key:version-content" or "key:marker", newest first per key.
    QStringList versionsOf(const QString& prefix = {})
    {
        // Each page adds its versions before its markers, so a marker's place says nothing about
        // its age. The star does: "a.jpg:marker*" is the latest state of its key, and a data
        // version has the star, or a space, before its id.
        QStringList result;
        for (const ListObjectVersionsResult& page :
             run(collect(listObjectVersions(listingsClient(peer), bucket, prefix, true)))) {
            for (const ObjectVersion& version : page.versions)
                result.append(version.key + u':' + (version.isLatest ? u'*' : u' ') + version.versionId);
            for (const DeleteMarkerEntry& marker : page.deleteMarkers)
                result.append(marker.key + QStringLiteral(":marker") + (marker.isLatest ? u'*' : u' '));
        }
        return result;
    }

    // The listing goes by prefix, so asking for "a.jpg" brings "a.jpg.bak" too. The colon after
    // the key drops those lines.
    int dataVersions(const QString& key)
    {
        int count = 0;
        for (const QString& line : versionsOf(key))
            if (line.startsWith(key + u':') && !line.contains(QStringLiteral("marker")))
                ++count;
        return count;
    }

    void put(const QString& key, const QByteArray& body) { putObjectsUnsigned(peer, bucket, {key}, body); }

    // Versions are ordered by their times, which the test server keeps in whole seconds: each
    // change waits for the next second.
    static void nextSecond() { QThread::msleep(1100); }
    // The wait follows the last body as well, so whatever the test does next also gets a later
    // time.
    void putVersions(const QString& key, const QList<QByteArray>& bodies)
    {
        for (const QByteArray& body : bodies) {
            put(key, body);
            nextSecond();
        }
    }

    // Method and target alone are compared; headers and bodies are not.
    QList<QByteArray> requestLines() const
    {
        QList<QByteArray> lines;
        for (const UploadProxy::Request& request : proxy.requests())
            lines.append(request.method + ' ' + request.target);
        return lines;
    }

    S3Peer peer = S3Peer::get();
    // Initialised from the peer, so it has to be declared after it.
    UploadProxy proxy{peer.host, quint16(peer.port)};
    QString bucket;
    StorageProfile profile;
};

// An answer to the replace question, counting how often it was asked and with what.
struct ReplaceAnswer {
    bool replace;
    QList<int> asked;
    // The returned question points back at this answer, which therefore has to outlive the call it
    // is passed to.
    DriveService::ReplaceQuestion question()
    {
        return [this](int existing) -> QCoro::Task<bool> {
            asked.append(existing);
            co_return replace;
        };
    }
};

} // namespace

TEST_F(DriveServiceDeletion, AFolderLosesEveryKeyUnderItAndNothingBeside)
{
    useFreshBucket(false);
    // The last two keys, and docs2/, share the beginning of a selected name. Deleting by "docs"
    // without its slash, or by "a.jpg" as a prefix, would take them too.
    putObjectsUnsigned(peer, bucket,
                       {"docs/", "docs/a.txt", "docs/sub/b.txt", "docs/sub/deeper/c.txt", "docs2/keep.txt", "a.jpg",
                        "a.jpg.bak"});
    run(drive.deleteEntries({entry("docs/"), entry("a.jpg")}, false));
    EXPECT_EQ(keys(), QStringList({"a.jpg.bak", "docs2/keep.txt"}));
}

// Without versioning there is no current version to remove beside the object: Hard delete is a
// plain delete, request for request.
TEST_F(DriveServiceDeletion, HardDeleteWithoutVersioningSendsWhatDeleteSends)
{
    useFreshBucket(false);
    const QStringList fixture = {"docs/a.txt", "docs/sub/b.txt", "c.txt"};
    const QList<RemoteEntry> selection = {entry("docs/"), entry("c.txt")};
    QList<QList<QByteArray>> sent;
    for (const bool hard : {false, true}) {
        // The round before emptied the bucket, so it is filled again, and the record is cleared
        // afterwards to hold the deletion alone.
        putObjectsUnsigned(peer, bucket, fixture);
        proxy.clearRequests();
        run(drive.deleteEntries(selection, deletesLatestVersions(profile, hard)));
        sent.append(requestLines());
        EXPECT_TRUE(keys().isEmpty());
    }
    // Two empty records would be equal too, so the comparison needs this check first.
    EXPECT_FALSE(sent.first().isEmpty());
    EXPECT_EQ(sent.first(), sent.last());
}

TEST_F(DriveServiceDeletion, TrashKeysRestoreToTheirKeysWithoutThePrefix)
{
    useFreshBucket(false);
    // Percent sign, plus, space and non-ASCII letters are the characters that change when a key is
    // encoded wrongly or twice on its way into a copy request.
    const QString nonAscii = QStringLiteral("Фото/été ü.jpg");
    putObjectsUnsigned(peer, bucket, {".aatrash/photos/a.jpg", ".aatrash/100%/a b+c.txt", ".aatrash/" + nonAscii},
                       "old");
    ReplaceAnswer answer{true, {}};
    const bool restored = run(drive.restoreFromTrash(
        {entry(".aatrash/photos/"), entry(".aatrash/100%/a b+c.txt"), entry(".aatrash/" + nonAscii)}, answer.question()));
    EXPECT_TRUE(restored);
    // No target existed, so there was nothing to ask about, although the answer stood ready.
    EXPECT_TRUE(answer.asked.isEmpty());
    EXPECT_EQ(keys(), QStringList({"100%/a b+c.txt", "photos/a.jpg", nonAscii}));
    EXPECT_EQ(getObjectUnsigned(peer, bucket, nonAscii), "old");
}

// A newer object at the target would be overwritten by the trash copy: the user decides first.
TEST_F(DriveServiceDeletion, ANewerTargetIsKeptOnCancelAndReplacedOnReplace)
{
    useFreshBucket(false);
    // Cancel has to come first: the replace round leaves photos/b.jpg in the bucket, which would
    // raise the count of existing targets to 3 and break the check that a cancelled restore did
    // not create it.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "Replace" : "Cancel");
        putObjectsUnsigned(peer, bucket, {".aatrash/photos/a.jpg", ".aatrash/photos/b.jpg", ".aatrash/c.txt"}, "old");
        putObjectsUnsigned(peer, bucket, {"photos/a.jpg", "c.txt"}, "new");
        ReplaceAnswer answer{replace, {}};
        proxy.clearRequests();
        const bool restored =
            run(drive.restoreFromTrash({entry(".aatrash/photos/"), entry(".aatrash/c.txt")}, answer.question()));
        EXPECT_EQ(restored, replace);
        // Asked once for the whole selection: photos/a.jpg and c.txt exist, photos/b.jpg does not,
        // which makes 2.
        EXPECT_EQ(answer.asked, QList<int>({2}));
        const QByteArray expected = replace ? "old" : "new";
        EXPECT_EQ(getObjectUnsigned(peer, bucket, "photos/a.jpg"), expected);
        EXPECT_EQ(getObjectUnsigned(peer, bucket, "c.txt"), expected);
        // All or nothing: on cancel even b.jpg stays in the trash, although its target was free.
        EXPECT_EQ(keys(".aatrash/").size(), replace ? 0 : 3);
        EXPECT_EQ(keys().contains("photos/b.jpg"), replace);
        // Finding the existing targets takes reads, but nothing may be written before the answer.
        if (!replace) {
            for (const UploadProxy::Request& request : proxy.requests())
                EXPECT_TRUE(request.method == "GET" || request.method == "HEAD") << request.target.toStdString();
        }
    }
}

// Trash entries that would be restored onto one key, or one inside another, are refused before
// anything is listed or written: the second copy would overwrite the first, then both trash keys
// would be deleted.
TEST_F(DriveServiceDeletion, TrashEntriesThatMeetAreRefusedBeforeAnyRequest)
{
    useFreshBucket(false);
    putObjectsUnsigned(peer, bucket, {".aatrash/docs/", ".aatrash/docs/a.txt", ".aatrash/b.txt", "b.txt"}, "kept");
    const QStringList before = keys();
    // The first pair is a folder and a file inside it. In the second, ".aatrash/b.txt" loses its
    // prefix and becomes "b.txt", which is the key the other entry already has.
    const QList<std::pair<QList<RemoteEntry>, QString>> cases = {
        {{entry(".aatrash/docs/"), entry(".aatrash/docs/a.txt")},
         "\".aatrash/docs/a.txt\" lies inside \".aatrash/docs\", which is selected too."},
        {{entry(".aatrash/b.txt"), entry("b.txt")}, "\".aatrash/b.txt\" and \"b.txt\" would be restored to the same name."},
    };
    for (const auto& [selected, message] : cases) {
        SCOPED_TRACE(message.toStdString());
        // The answer would allow replacing, so a refusal can't come from the question.
        ReplaceAnswer answer{true, {}};
        proxy.clearRequests();
        try {
            run(drive.restoreFromTrash(selected, answer.question()));
            // Adds a failure without leaving the test, so the remaining checks and the other case
            // still run.
            ADD_FAILURE() << "no clash";
        } catch (const SorviError& error) {
            EXPECT_EQ(error.message(), message);
        }
        EXPECT_TRUE(answer.asked.isEmpty());
        EXPECT_TRUE(proxy.requests().isEmpty());
    }
    // The same keys could hold other content after a wrong copy, so the bodies are read as well.
    EXPECT_EQ(keys(), before);
    for (const QString& key : before)
        EXPECT_EQ(getObjectUnsigned(peer, bucket, key), "kept") << key.toStdString();
}

TEST_F(DriveServiceDeletion, HardDeleteRemovesTheFormerCurrentVersionOfThatKeyOnly)
{
    useFreshBucket(true);
    // The bodies differ in length so that a version can be told by its size: 1 byte for the older,
    // 2 for the current one.
    putVersions("a.jpg", {"1", "22"});
    putVersions("a.jpg.bak", {"bak1", "bak2"});
    run(drive.deleteEntries({entry("a.jpg")}, deletesLatestVersions(profile, true)));
    // Of two versions the 2-byte one is gone, and a delete marker is now the latest. Without the
    // marker the older version would become current and the file would reappear in the listing.
    EXPECT_EQ(dataVersions("a.jpg"), 1);
    EXPECT_EQ(dataVersions("a.jpg.bak"), 2);
    EXPECT_TRUE(versionsOf("a.jpg").contains("a.jpg:marker*"));
    EXPECT_EQ(keys(), QStringList({"a.jpg.bak"}));
    const QList<EntryVersion> left = run(drive.listEntryVersions("a.jpg", false, false));
    ASSERT_EQ(left.size(), 1);
    EXPECT_EQ(left.first().size.value_or(-1), 1); // the older version
}

TEST_F(DriveServiceDeletion, AFilesVersionsAreItsOwnNewestFirstWithMarkers)
{
    useFreshBucket(true);
    putVersions("a.txt", {"1", "22"});
    deleteObjectUnsigned(peer, bucket, "a.txt");
    // The delete does not wait by itself. Without this the marker and the next version could share
    // a second and their order would be undefined.
    nextSecond();
    putVersions("a.txt", {"333"});
    putVersions("a.txt.bak", {"b"});
    const QList<EntryVersion> versions = run(drive.listEntryVersions("a.txt", true, false));
    QStringList seen;
    for (const EntryVersion& version : versions)
        seen.append(version.key + u' '
                    + (version.isDeleteMarker ? QStringLiteral("marker") : QString::number(*version.size))
                    + (version.isLatest ? QStringLiteral(" latest") : QString()));
    // The sizes 1, 2 and 3 give the order of writing, with the marker between the second and
    // third. The .bak key shares the prefix and must not appear.
    EXPECT_EQ(seen, QStringList({"a.txt 3 latest", "a.txt marker", "a.txt 2", "a.txt 1"}));
    EXPECT_TRUE(run(drive.listEntryVersions("a.txt", false, false)).size() == 3);
}

TEST_F(DriveServiceDeletion, RestoringAnOlderVersionMakesItCurrent)
{
    useFreshBucket(true);
    putVersions("a.txt", {"old", "new"});
    const QList<EntryVersion> versions = run(drive.listEntryVersions("a.txt", true, false));
    ASSERT_EQ(versions.size(), 2);
    // The list is newest first, so the last one is "old".
    run(drive.restoreVersions({versions.last()}));
    EXPECT_EQ(getObjectUnsigned(peer, bucket, "a.txt"), "old");
    // Restoring adds a version on top of the two and removes neither.
    EXPECT_EQ(dataVersions("a.txt"), 3);
}

TEST_F(DriveServiceDeletion, DeletingTheOnlyMarkerBringsTheKeyBack)
{
    useFreshBucket(true);
    put("a.txt", "content");
    deleteObjectUnsigned(peer, bucket, "a.txt");
    EXPECT_TRUE(keys().isEmpty());
    QList<EntryVersion> markers = run(drive.listEntryVersions("a.txt", true, false));
    // The list holds the content version as well. Passing it on unfiltered would delete the
    // content along with the marker.
    markers.removeIf([](const EntryVersion& version) { return !version.isDeleteMarker; });
    ASSERT_EQ(markers.size(), 1);
    run(drive.deleteVersionList(markers));
    EXPECT_EQ(getObjectUnsigned(peer, bucket, "a.txt"), "content");
}

TEST_F(DriveServiceDeletion, AnEntryWithoutLastVersionIsRefusedBeforeAnyCopy)
{
    useFreshBucket(true);
    put("a.txt", "a");
    deleteObjectUnsigned(peer, bucket, "a.txt");
    RemoteEntry restorable = entry("a.txt");
    // Listed without markers, so the first one is the newest version that has content.
    restorable.lastVersionId = run(drive.listEntryVersions("a.txt", false, false)).first().versionId;
    RemoteEntry markersOnly = entry("gone.txt");
    proxy.clearRequests();
    try {
        // The restorable entry comes first: a restore that checked entries one at a time would
        // already have copied it on reaching gone.txt. The empty record below shows that the whole
        // selection is checked beforehand.
        run(drive.restoreLastVersions({restorable, markersOnly}));
        FAIL() << "restored";
    } catch (const MissingLastVersionError& error) {
        EXPECT_NE(QString::fromUtf8(error.what()).indexOf("gone.txt"), -1) << error.what();
    }
    EXPECT_TRUE(proxy.requests().isEmpty());
    EXPECT_TRUE(keys().isEmpty());
    // On its own the same entry is restored, so the refusal was due to the other one.
    run(drive.restoreLastVersions({restorable}));
    EXPECT_EQ(keys(), QStringList({"a.txt"}));
}
