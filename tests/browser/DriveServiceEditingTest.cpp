// Creating, renaming, moving and copying against the S3 test server, with the requests recorded
// (and chosen ones refused) on their way by a proxy, and rclone reading the result back.
#include "DriveListingFixture.h"

#include "core/AppGlobals.h"
#include "storage/RemotePath.h"
#include "storage/S3BucketOperations.h"
#include "storage/S3Listings.h"
#include "storage/SorviError.h"
#include "support/ListingsPeers.h"
#include "support/QtPrinters.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"
#include "support/UploadProxy.h"
#include "transfers/EntryPath.h"

#include <QThread>
#include <functional>

using namespace tessary;
using namespace tessary::test;

namespace {

// Runs file and folder operations of a drive service against a live S3 server and checks what is
// left in the bucket. A test first calls useFreshBucket, which replaces the bucket, the profile
// and the rclone setup that the other helpers read. It then stores its starting objects, clears
// the proxy's records and starts the operation, whose requests pass through the proxy, where they
// are recorded and can be refused. The results are read back past the proxy, as current keys,
// version histories, object contents or rclone's listing. Parameterised fixtures repeat one
// scenario over tables of encryption, versioning, entry kind and operation.
const QString password = QStringLiteral("editing password");
const QString appVersionText = QStringLiteral("4.5.6");

// Until useFreshBucket has run, the bucket name is empty and rclone is null, so the helpers that
// use them have nothing to work on. A test may call it again in a loop: bucket, profile and rclone
// are replaced each time, while lateFailures and the proxy's records carry over until a test
// clears them.
class DriveServiceEditing : public DriveListingFixture {
protected:
    // A fresh bucket behind the proxy; with encryptNames the profile encrypts content and names,
    // with a content key only when contentKey is set.
    void useFreshBucket(bool versioned, bool encryptNames = false, bool contentKey = false)
    {
        // The version set here is what an encrypted upload carries in its x-amz-meta-tessary
        // header. The empty file test compares that header with the same constant.
        setAppVersion(appVersionText);
        bucket = peer.freshBucket(versioned);
        // Either flag brings in the password. useFreshBucket(false, true) therefore encrypts
        // content as well as names, while useFreshBucket(false, false, true) encrypts content and
        // leaves the names plain.
        const bool encrypted = encryptNames || contentKey;
        // The profile is given the proxy's port, so the drive's requests go through the proxy. The
        // rclone remote below is set up from the peer instead, which keeps rclone's own traffic
        // out of the recorded requests.
        profile = upload::uploadProfile(peer, proxy.port(), bucket,
                                        encrypted ? std::optional<QString>(password) : std::nullopt);
        profile.filepathEncryptionEnabled = encryptNames;
        profile.supportVersioning = versioned;
        session.setActiveProfile(profile);
        rclone = std::make_unique<Rclone>(password, "s3:" + bucket, encryptNames);
        rclone->addS3Remote(peer);
    }

    // Turns a plain path into the key the bucket should hold under the current profile. Comparing
    // such keys with a listing works because the same path gives the same key each time, also with
    // encrypted names.
    QString key(const QString& plainPath) const { return encryptRemotePath(plainPath, profile); }

    // Every stored key, sorted.
    QStringList keys(const QString& prefix = {})
    {
        QStringList result;
        for (const ListObjectsResult& page : run(collect(listAllObjects(listingsClient(peer), bucket, prefix))))
            for (const Object& object : page.objects)
                result.append(*object.key);
        // Sorts by character code, so upper case comes before lower case and "x/" before
        // "x/y/z.jpg". Expected lists written out by hand have to follow the same order.
        result.sort();
        return result;
    }

    // The plain paths rclone sees: through the crypt remote when names are encrypted, else on
    // the S3 remote itself (the crypt remote without name encryption expects ".bin" names).
    QStringList rclonePaths()
    {
        const QString remote = profile.filepathEncryptionEnabled.value_or(false) ? QStringLiteral("secret:")
                                                                                 : "s3:" + bucket;
        // lsf -R prints one path per line at every depth and ends folders with a slash, so its
        // lines compare directly with plain paths such as "Docs/new/inner.txt".
        const ProcessResult listed = rclone->run({QStringLiteral("lsf"), QStringLiteral("-R"), remote});
        EXPECT_EQ(listed.exitCode, 0) << listed.err.toStdString();
        // The output ends with a line break, which would otherwise add an empty path to the list.
        QStringList paths = QString::fromUtf8(listed.out).split(u'\n', Qt::SkipEmptyParts);
        paths.sort();
        return paths;
    }

    QStringList keysOf(QStringList plainPaths) const
    {
        QStringList result;
        for (const QString& path : plainPaths)
            result.append(key(path));
        // The sort has to follow the encryption, because encrypted keys do not sort in the order
        // of their plain paths. Callers may therefore pass the paths in any order.
        result.sort();
        return result;
    }

    // Every stored version and marker as "key:data" or "key:marker", "*" marking the latest.
    QStringList versionsOf(const QString& prefix)
    {
        // The listing goes by prefix, so asking for "a.txt" also returns the history of
        // "a.txt.bak". Callers either expect those lines too or skip them.
        QStringList result;
        for (const ListObjectVersionsResult& page :
             run(collect(listObjectVersions(listingsClient(peer), bucket, prefix, true)))) {
            for (const ObjectVersion& version : page.versions)
                result.append(version.key + QStringLiteral(":data") + (version.isLatest ? u'*' : u' '));
            for (const DeleteMarkerEntry& marker : page.deleteMarkers)
                result.append(marker.key + QStringLiteral(":marker") + (marker.isLatest ? u'*' : u' '));
        }
        // In this order "a.txt.bak:" comes before "a.txt:", since a dot sorts before a colon. For
        // one key the older data line, ending in a space, comes before the latest one, ending in a
        // star.
        result.sort();
        return result;
    }

    void put(const QStringList& keys, const QByteArray& body = "x") { putObjectsUnsigned(peer, bucket, keys, body); }
    // Versions are ordered by their times, which the test server keeps in whole seconds.
    void putVersions(const QString& key, const QList<QByteArray>& bodies)
    {
        for (const QByteArray& body : bodies) {
            put({key}, body);
            // A pause of more than one second puts the next version into a later whole second. It
            // also follows the last body, so that a delete marker made right after this call is
            // newer than every version stored here.
            QThread::msleep(1100);
        }
    }

    // Builds the least an operation needs to know about an object: its stored key and its kind,
    // told from a trailing slash. With encrypted names the id must already be the encrypted key,
    // as in entry(key(path)).
    static RemoteEntry entry(const QString& id)
    {
        RemoteEntry result;
        result.id = id;
        result.type = id.endsWith(u'/') ? QStringLiteral("folder") : QStringLiteral("file");
        return result;
    }
    // The root has an empty id, which does not end in a slash, so entry() types it as a file. The
    // type is set again here to make it a folder.
    static RemoteEntry rootDestination()
    {
        RemoteEntry root = entry(QString());
        root.name = QString();
        root.filePath = QString();
        root.type = QStringLiteral("folder");
        return root;
    }

    // Waits for the rename and returns the new plain path, not the stored key. Messages handed to
    // the callback are collected in lateFailures: they report trouble that came after the rename
    // counted as done, so no exception carries them.
    QString rename(const RemoteEntry& renamed, const QString& newName, bool versioning)
    {
        return run(drive.renameEntry([this](const QString& message) { lateFailures.append(message); }, renamed,
                                     newName, versioning));
    }

    // The requests as "METHOD target", copies marked "COPY".
    QStringList requestLines() const
    {
        QStringList lines;
        for (const UploadProxy::Request& request : proxy.requests()) {
            // A server-side copy is also a PUT, and it is this header that tells it from an
            // upload.
            const bool copy = request.headers.contains("x-amz-copy-source");
            lines.append(QString::fromLatin1((copy ? QByteArray("COPY") : request.method) + ' ' + request.target));
        }
        return lines;
    }
    static bool isCopy(const UploadProxy::Request& request) { return request.headers.contains("x-amz-copy-source"); }
    static bool isDeleteObjects(const UploadProxy::Request& request)
    {
        // Both the deletion of the old keys and the removal of copied versions arrive in this
        // form. Tests tell the two apart by their order.
        return request.method == "POST" && request.hasQuery(QStringLiteral("delete"));
    }
    // Everything but GET and HEAD counts as a write, so copies and deletes do too. The listings
    // that look for a name clash do not.
    bool anyWrite() const
    {
        for (const UploadProxy::Request& request : proxy.requests())
            if (request.method != "GET" && request.method != "HEAD")
                return true;
        return false;
    }

    // Refuses the nth request (counted from 1) for which the filter holds.
    void refuseNth(int nth, std::function<bool(const UploadProxy::Request&)> filter)
    {
        // The counter is shared, so it outlives this call and stays a single count even if the
        // filter object is copied.
        auto seen = std::make_shared<int>(0);
        proxy.setErrorFilter([nth, seen, filter](const UploadProxy::Request& request) {
            // The filter is asked first, so other requests do not advance the count. With nth 3
            // and isCopy, listings pass uncounted, copies one and two pass, the third is refused
            // and the fourth passes again because 4 is not 3.
            return filter(request) && ++*seen == nth;
        });
    }

    S3Peer peer = S3Peer::get();
    // Takes its host and port from peer, which must therefore stay declared above it: members are
    // initialised in the order of their declaration.
    UploadProxy proxy{peer.host, quint16(peer.port)};
    QString bucket;
    StorageProfile profile;
    std::unique_ptr<Rclone> rclone;
    QStringList lateFailures;
};

// ---- create and rename, one table ----

struct RenameCase {
    // The order of these fields is the order of the braces in renameCases(). All four are bool, so
    // swapping two of them would still compile and would silently mislabel the cases.
    bool encryptNames;
    bool versioned;
    bool folder;
    bool nested;
};

class RenameKeys : public DriveServiceEditing, public ::testing::WithParamInterface<RenameCase> {};

// Test names may hold just letters, digits and underscores and must be unique within the suite, so
// each field adds a word of its own. {true, false, true, false} becomes
// "EncryptedNamesUnversionedFolderAtRoot".
std::string renameCaseName(const ::testing::TestParamInfo<RenameCase>& info)
{
    const RenameCase& c = info.param;
    return std::string(c.encryptNames ? "EncryptedNames" : "PlainNames") + (c.versioned ? "Versioned" : "Unversioned")
        + (c.folder ? "Folder" : "File") + (c.nested ? "Nested" : "AtRoot");
}

// Two values for each of four fields give 16 cases, from a plain unversioned file at the root to
// an encrypted versioned nested folder.
QList<RenameCase> renameCases()
{
    QList<RenameCase> cases;
    for (const bool encryptNames : {false, true})
        for (const bool versioned : {false, true})
            for (const bool folder : {false, true})
                for (const bool nested : {false, true})
                    cases.append({encryptNames, versioned, folder, nested});
    return cases;
}

// The created keys, then the renamed ones: a sibling whose name starts with the old name stays,
// the objects under a renamed folder move along, and in a versioned bucket the old keys keep
// only a delete marker (the copied version is removed).
TEST_P(RenameKeys, CreatedAndRenamedKeysAsTheAppAndRcloneSeeThem)
{
    const RenameCase c = GetParam();
    // Content is encrypted in every case, also with plain names. In the plain half of the table
    // this is why rclone lists the S3 remote itself.
    useFreshBucket(c.versioned, c.encryptNames, true);
    std::optional<QString> parent;
    const QString prefix = c.nested ? QStringLiteral("Docs/") : QString();
    if (c.nested)
        parent = run(drive.createFolder(QStringLiteral("Docs"), std::nullopt)).id;
    const QString oldName = c.folder ? QStringLiteral("old") : QStringLiteral("old.txt");
    const QString newName = c.folder ? QStringLiteral("new") : QStringLiteral("new.txt");
    const RemoteEntry created =
        run(c.folder ? drive.createFolder(oldName, parent) : drive.createEmptyFile(oldName, parent));
    // "old.txt.bak" or "old.bak" starts with the whole old name. A rename that picked its objects
    // by that text alone would take this one along.
    run(drive.createEmptyFile(oldName + QStringLiteral(".bak"), parent));
    // The created entry has to stay first in this list: before.first() is used below as its path
    // and as the prefix of its version history.
    QStringList before = {prefix + oldName + (c.folder ? "/" : ""), prefix + oldName + ".bak"};
    if (c.folder) {
        run(drive.createEmptyFile(QStringLiteral("inner.txt"), created.id));
        before.append(prefix + "old/inner.txt");
    }
    if (c.nested)
        before.append(prefix);
    EXPECT_EQ(keys(), keysOf(before));
    EXPECT_EQ(created.filePath, before.first());

    const QString newPath = rename(created, newName, c.versioned);

    EXPECT_EQ(newPath, prefix + newName + (c.folder ? "/" : ""));
    QStringList after = {newPath, prefix + oldName + ".bak"};
    if (c.folder)
        after.append(newPath + "inner.txt");
    if (c.nested)
        after.append(prefix);
    // rclonePaths() returns sorted plain paths, so this list needs the same order. keysOf() sorts
    // its own result and does not depend on it.
    after.sort();
    EXPECT_EQ(keys(), keysOf(after));
    EXPECT_EQ(rclonePaths(), after);
    EXPECT_TRUE(lateFailures.isEmpty());
    if (c.versioned) {
        // Every old key holds its delete marker alone (the sibling aside, which the prefix lists).
        const QString siblingKey = key(prefix + oldName + ".bak");
        // For a folder the prefix "old/" covers the folder object and inner.txt, so the old keys
        // of everything moved along are checked as well.
        for (const QString& version : versionsOf(key(before.first()))) {
            if (!version.startsWith(siblingKey + u':')) {
                EXPECT_TRUE(version.endsWith(QStringLiteral(":marker*"))) << version.toStdString();
            }
        }
        // Exactly one line means that the sibling was neither written again nor given a delete
        // marker.
        EXPECT_EQ(versionsOf(key(prefix + oldName + ".bak")).size(), 1);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, RenameKeys, ::testing::ValuesIn(renameCases()), renameCaseName);

TEST_F(DriveServiceEditing, CreatedEntriesAreTypedByTheirNamesAndMakeNoIntermediateFolders)
{
    useFreshBucket(false);
    struct Case {
        QString name;
        bool folder;
        QString id;
        QString entryName;
        QString type;
    };
    // The order matters: "x/y/z.jpg" is created while no "x/" exists, and "x" afterwards as a
    // folder. The table also shows that the type ignores the case of the extension, that a name
    // without one is a plain "file", and that a file name loses its trailing slash.
    const QList<Case> cases = {
        {"NOTES.TXT", false, "NOTES.TXT", "NOTES.TXT", "text"},
        {"README", false, "README", "README", "file"},
        {"trailing.pdf/", false, "trailing.pdf", "trailing.pdf", "pdf"},
        {"x/y/z.jpg", false, "x/y/z.jpg", "x/y/z.jpg", "image"},
        {"x", true, "x/", "x", "folder"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name.toStdString());
        const RemoteEntry created =
            run(c.folder ? drive.createFolder(c.name, std::nullopt) : drive.createEmptyFile(c.name, std::nullopt));
        EXPECT_EQ(created.id, c.id);
        EXPECT_EQ(created.name, c.entryName);
        EXPECT_EQ(created.filePath, c.id);
        EXPECT_EQ(created.type, c.type);
        EXPECT_FALSE(created.fileSize);
    }
    // "x/" is here because the last case made it. "x/y/" is missing, which shows that creating the
    // deep file wrote no folder objects on its way.
    EXPECT_EQ(keys(), QStringList({"NOTES.TXT", "README", "trailing.pdf", "x/", "x/y/z.jpg"}));
}

// Without a content key a created file is zero bytes (one PUT with Content-Length 0 and a
// Content-MD5); with one it is the content cipher's header, which rclone reads as empty content.
TEST_F(DriveServiceEditing, AnEmptyFileIsZeroBytesOrTheEncryptedFormOfNothing)
{
    for (const bool encrypted : {false, true}) {
        SCOPED_TRACE(encrypted ? "encrypted" : "plain");
        useFreshBucket(false, encrypted, encrypted);
        // The proxy lives as long as the test, so without this the second pass would also count
        // the writes of the first.
        proxy.clearRequests();
        const RemoteEntry created = run(drive.createEmptyFile(QStringLiteral("empty.txt"), std::nullopt));
        const RemoteEntry folder = run(drive.createFolder(QStringLiteral("folder"), std::nullopt));

        QList<UploadProxy::Request> puts;
        // Reads, such as a look for an existing name, are left out. What remains must be the
        // file's PUT and then the folder's, and the indexes below rely on both that order and the
        // count.
        for (const UploadProxy::Request& request : proxy.requests())
            if (request.method != "GET")
                puts.append(request);
        ASSERT_EQ(puts.size(), 2) << requestLines().join(u'\n').toStdString();
        EXPECT_EQ(puts[0].method, "PUT");
        // 32 bytes is rclone's file header alone: the 8-byte magic checked below and a 24-byte
        // nonce, with no data block after it. The folder object stays at zero bytes in both
        // passes, as it is not encrypted content.
        EXPECT_EQ(puts[0].bodyLength, encrypted ? 32 : 0);
        EXPECT_TRUE(puts[0].headers.contains("content-md5"));
        EXPECT_EQ(puts[0].headers.value("x-amz-meta-tessary"), encrypted ? appVersionText.toUtf8() : QByteArray());
        EXPECT_EQ(puts[1].bodyLength, 0);
        EXPECT_FALSE(puts[1].headers.contains("x-amz-meta-tessary"));

        const QByteArray stored = getObjectUnsigned(peer, bucket, created.id);
        EXPECT_EQ(stored.size(), encrypted ? 32 : 0);
        EXPECT_EQ(getObjectUnsigned(peer, bucket, folder.id), QByteArray());
        if (encrypted) {
            // The length is passed explicitly because the magic ends in two zero bytes. Built from
            // the literal alone, the array would stop at the first of them and compare just
            // "RCLONE".
            EXPECT_TRUE(stored.startsWith(QByteArray("RCLONE\0\0", 8)));
            const ProcessResult cat = rclone->run({QStringLiteral("cat"), QStringLiteral("secret:empty.txt")});
            EXPECT_EQ(cat.exitCode, 0) << cat.err.toStdString();
            EXPECT_TRUE(cat.out.isEmpty());
        }
    }
}

// An empty name encrypts to a segment of its own with filename encryption: refused in every
// profile, before anything is written.
TEST_F(DriveServiceEditing, EmptyNamesAndEmptySegmentsAreRefusedInEveryProfile)
{
    for (const bool encryptNames : {false, true}) {
        SCOPED_TRACE(encryptNames ? "encrypted names" : "plain names");
        useFreshBucket(false, encryptNames);
        const RemoteEntry existing = run(drive.createEmptyFile(QStringLiteral("a.txt"), std::nullopt));
        proxy.clearRequests();
        // Each text is the name expected in the message, which can differ from the input: creating
        // the file "/" loses its trailing slash and is reported as an empty name, while "/x" keeps
        // its leading empty segment and is reported whole.
        const QList<std::pair<QString, std::function<void()>>> attempts = {
            {"", [&] { run(drive.createEmptyFile(QString(), std::nullopt)); }},
            {"", [&] { run(drive.createEmptyFile(QStringLiteral("/"), std::nullopt)); }},
            {"a//b", [&] { run(drive.createEmptyFile(QStringLiteral("a//b"), std::nullopt)); }},
            {"", [&] { run(drive.createFolder(QString(), std::nullopt)); }},
            {"/x", [&] { run(drive.createFolder(QStringLiteral("/x"), std::nullopt)); }},
            {"", [&] { rename(existing, QString(), false); }},
            {"b//c.txt", [&] { rename(existing, QStringLiteral("b//c.txt"), false); }},
        };
        for (const auto& [name, attempt] : attempts) {
            try {
                attempt();
                ADD_FAILURE() << "accepted \"" << name.toStdString() << "\"";
            } catch (const InvalidObjectNameError& error) {
                EXPECT_EQ(error.message(), "Invalid object name: " + name);
            }
        }
        EXPECT_EQ(keys(), QStringList({existing.id}));
        // Not even a read may have gone out, so the name is checked before the search for a clash.
        // The keys() call just above leaves no trace here because it does not pass through the
        // proxy.
        EXPECT_TRUE(proxy.requests().isEmpty()) << requestLines().join(u'\n').toStdString();
    }
}

// ---- name clashes ----

TEST_F(DriveServiceEditing, AClashIsRefusedBeforeAnyWriteAndLeavesTheOtherObject)
{
    useFreshBucket(true);
    // Every object, folders included, gets the same non-empty body. An operation that wrote over
    // one of them, even with an empty folder object, would show up in the content check below.
    put({"a.txt", "b.txt", "dir/", "dir/in.txt", "other/", "other/deep/x.txt", "dest/b.txt", "dest/dir/y.txt",
         "files/"},
        "precious");
    struct Case {
        const char* name;
        std::function<void()> attempt;
        QString message;
    };
    const QString taken = QStringLiteral("An item with this name already exists.");
    const QString takenThere = QStringLiteral("An item with this name already exists in the destination folder.");
    // Renaming an entry to its own name counts as a clash too. In the last case "a.txt" would be
    // free in "dest/", and "dest/dir/" exists just through "dest/dir/y.txt", without a folder
    // object. One clash must still stop the whole selection, and a folder must be found by the
    // keys beneath it.
    const QList<Case> cases = {
        {"create file", [&] { run(drive.createEmptyFile(QStringLiteral("a.txt"), std::nullopt)); }, taken},
        {"rename file", [&] { rename(entry("b.txt"), QStringLiteral("a.txt"), true); }, taken},
        {"rename folder", [&] { rename(entry("dir/"), QStringLiteral("other"), true); }, taken},
        {"rename to its own name", [&] { rename(entry("a.txt"), QStringLiteral("a.txt"), true); }, taken},
        {"move file", [&] { run(drive.copyOrMoveEntries({entry("b.txt")}, entry("dest/"), EntryMoveType::move, true)); },
         takenThere},
        {"copy folder",
         [&] { run(drive.copyOrMoveEntries({entry("a.txt"), entry("dir/")}, entry("dest/"), EntryMoveType::copy, true)); },
         takenThere},
    };
    const QStringList before = keys();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        proxy.clearRequests();
        try {
            c.attempt();
            ADD_FAILURE() << "no clash";
        } catch (const SorviError& error) {
            EXPECT_EQ(error.message(), c.message);
        }
        EXPECT_FALSE(anyWrite()) << requestLines().join(u'\n').toStdString();
    }
    EXPECT_EQ(keys(), before);
    for (const QString& key : before)
        EXPECT_EQ(getObjectUnsigned(peer, bucket, key), "precious") << key.toStdString();
    // An existing folder is written again harmlessly; a trashed name is free.
    EXPECT_EQ(run(drive.createFolder(QStringLiteral("files"), std::nullopt)).id, "files/");
    // The bucket is versioned, so this puts a delete marker on top of "a.txt". The old version is
    // still stored, yet the name no longer counts as taken.
    deleteObjectUnsigned(peer, bucket, "a.txt");
    EXPECT_NO_THROW(rename(entry("b.txt"), QStringLiteral("a.txt"), true));
    EXPECT_EQ(getObjectUnsigned(peer, bucket, "a.txt"), "precious");
}

// The existence check sees only the keys that were there before the run: selected entries that
// would land on one key, or one inside another, are refused before any write, or the second copy
// would overwrite the first and both sources would be deleted. Messages name the plain paths.
TEST_F(DriveServiceEditing, SelectedEntriesThatMeetAreRefusedBeforeAnyWrite)
{
    struct Case {
        const char* name;
        QStringList selected;
        EntryMoveType moveType;
        QString message;
    };
    // "dest/" holds none of these names, so a look at the destination finds nothing wrong. The
    // clash shows just when the selected entries are compared with each other: "a/r.txt" and
    // "b/r.txt" both lead to "dest/r.txt". In the messages folders appear without their trailing
    // slash.
    const QList<Case> cases = {
        {"two files of one name", {"a/r.txt", "b/r.txt"}, EntryMoveType::move,
         "\"a/r.txt\" and \"b/r.txt\" would get the same name in the destination folder."},
        {"two folders of one name", {"a/d/", "b/d/"}, EntryMoveType::copy,
         "\"a/d\" and \"b/d\" would get the same name in the destination folder."},
        {"a file and its folder", {"a/d/r.txt", "a/d/"}, EntryMoveType::move,
         "\"a/d/r.txt\" lies inside \"a/d\", which is selected too."},
    };
    for (const bool encryptNames : {false, true}) {
        useFreshBucket(false, encryptNames, encryptNames);
        // Each object's content is its own plain path, so an object overwritten by another would
        // be noticed even if the list of keys stayed the same.
        const QStringList paths = {"a/r.txt", "b/r.txt", "a/d/", "a/d/r.txt", "b/d/", "b/d/s.txt", "dest/"};
        for (const QString& path : paths)
            put({key(path)}, path.toUtf8());
        const QStringList before = keys();
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + (encryptNames ? ", encrypted names" : ""));
            QList<RemoteEntry> selected;
            // The entries carry stored keys, which are encrypted in the second pass, while the
            // expected messages stay plain. The keys therefore have to be decrypted for the
            // message.
            for (const QString& path : c.selected)
                selected.append(entry(key(path)));
            proxy.clearRequests();
            try {
                run(drive.copyOrMoveEntries(selected, entry(key("dest/")), c.moveType, false));
                ADD_FAILURE() << "no clash";
            } catch (const SorviError& error) {
                EXPECT_EQ(error.message(), c.message);
            }
            EXPECT_FALSE(anyWrite()) << requestLines().join(u'\n').toStdString();
        }
        EXPECT_EQ(keys(), before);
        for (const QString& path : paths)
            EXPECT_EQ(getObjectUnsigned(peer, bucket, key(path)), path.toUtf8()) << path.toStdString();
    }
}

// ---- move and copy ----

struct MoveCase {
    // The braces in moveCases() follow this order of fields, although its loops run in another
    // one.
    bool encryptNames;
    bool folder;
    bool toRoot;
    EntryMoveType moveType;
};

class MoveKeys : public DriveServiceEditing, public ::testing::WithParamInterface<MoveCase> {};

std::string moveCaseName(const ::testing::TestParamInfo<MoveCase>& info)
{
    const MoveCase& c = info.param;
    return std::string(c.moveType == EntryMoveType::move ? "Move" : "Copy") + (c.folder ? "Folder" : "File")
        + (c.toRoot ? "ToRoot" : "ToFolder") + (c.encryptNames ? "EncryptedNames" : "PlainNames");
}

// Two values for each of four fields again give 16 cases, the moves first and then the copies.
QList<MoveCase> moveCases()
{
    QList<MoveCase> cases;
    for (const EntryMoveType moveType : {EntryMoveType::move, EntryMoveType::copy})
        for (const bool folder : {false, true})
            for (const bool toRoot : {false, true})
                for (const bool encryptNames : {false, true})
                    cases.append({encryptNames, folder, toRoot, moveType});
    return cases;
}

// Only the parent prefix changes: the stored segments below it stay as they are, encrypted or
// not; a copy leaves the sources.
TEST_P(MoveKeys, OnlyTheParentPrefixChanges)
{
    const MoveCase c = GetParam();
    useFreshBucket(false, c.encryptNames, true);
    const RemoteEntry from = run(drive.createFolder(QStringLiteral("a"), std::nullopt));
    RemoteEntry moved;
    QStringList movedPaths;
    // The folder case has two levels, and each level holds a file, so rclone, which lists no empty
    // folders, can see both "sub/" and "sub/deep/" after the move. The moved paths are written
    // relative to "a/".
    if (c.folder) {
        moved = run(drive.createFolder(QStringLiteral("sub"), from.id));
        const RemoteEntry deep = run(drive.createFolder(QStringLiteral("deep"), moved.id));
        run(drive.createEmptyFile(QStringLiteral("x.txt"), moved.id));
        run(drive.createEmptyFile(QStringLiteral("y.txt"), deep.id));
        movedPaths = {"sub/", "sub/deep/", "sub/deep/y.txt", "sub/x.txt"};
    } else {
        moved = run(drive.createEmptyFile(QStringLiteral("f.txt"), from.id));
        movedPaths = {"f.txt"};
    }
    // Shows that the rest of the source folder is left alone. It also keeps "a/" from being empty
    // after a move, when rclone would no longer list it.
    run(drive.createEmptyFile(QStringLiteral("stays.txt"), from.id));
    // rclone lists no empty folder: the destination folder is made only where something lands.
    const RemoteEntry destination =
        c.toRoot ? rootDestination() : run(drive.createFolder(QStringLiteral("c"), std::nullopt));
    const QString destinationPath = c.toRoot ? QString() : QStringLiteral("c/");

    run(drive.copyOrMoveEntries({moved}, destination, c.moveType, false));

    QStringList expected = {"a/", "a/stays.txt"};
    if (!c.toRoot)
        expected.append(destinationPath);
    // Moving "sub/" into "c/" turns "sub/x.txt" into "c/sub/x.txt". A copy expects "a/sub/x.txt"
    // besides, and at the root the destination prefix is empty, which leaves "sub/x.txt".
    for (const QString& path : movedPaths) {
        expected.append(destinationPath + path);
        if (c.moveType == EntryMoveType::copy)
            expected.append("a/" + path);
    }
    expected.sort();
    EXPECT_EQ(keys(), keysOf(expected));
    EXPECT_EQ(rclonePaths(), expected);
}

INSTANTIATE_TEST_SUITE_P(Table, MoveKeys, ::testing::ValuesIn(moveCases()), moveCaseName);

// The version that was copied is removed from the old key (a delete marker stays on top), older
// versions stay, and a neighbour whose name starts with the same text is not touched.
class VersionedRelocation : public DriveServiceEditing, public ::testing::WithParamInterface<bool> {
protected:
    bool renaming() const { return GetParam(); }
    // Renames a.txt to b.txt, or moves it into c/; returns the new key.
    QString relocate(const RemoteEntry& relocated, const QString& renameTo)
    {
        // rename() returns a plain path, so it is turned into a stored key. The other branch
        // computes its key by hand.
        if (renaming())
            return key(rename(relocated, renameTo, true));
        run(drive.copyOrMoveEntries({relocated}, entry("c/"), EntryMoveType::move, true));
        // Cuts off the old parent and puts "c/" in front: "a.txt" gives "c/a.txt", and the folder
        // "f/" gives "c/f/" with its slash kept.
        return "c/" + relocated.id.mid(parentFolderKey(relocated.id).size());
    }
};

TEST_P(VersionedRelocation, TheCopiedVersionLeavesTheOldKeyAndOlderOnesStay)
{
    useFreshBucket(true);
    put({"c/"});
    // The two bodies differ in length, so the size alone tells later which version is still there.
    putVersions("a.txt", {"1", "22"});
    putVersions("a.txt.bak", {"bak1", "bak2"});
    const QString newKey = relocate(entry("a.txt"), QStringLiteral("b.txt"));
    EXPECT_EQ(getObjectUnsigned(peer, bucket, newKey), "22");
    // Of a.txt's two versions "22" is gone, "1" stays as older data and the delete marker is the
    // latest. The two versions of the neighbour are listed because its key begins with the same
    // text.
    EXPECT_EQ(versionsOf("a.txt"),
              QStringList({"a.txt.bak:data ", "a.txt.bak:data*", "a.txt:data ", "a.txt:marker*"}));
    const QList<EntryVersion> left = run(drive.listEntryVersions("a.txt", false, false));
    ASSERT_EQ(left.size(), 1);
    // A size of one byte identifies the remaining version as "1", the older of the two.
    EXPECT_EQ(left.first().size.value_or(-1), 1);
    EXPECT_EQ(getObjectUnsigned(peer, bucket, "a.txt.bak"), "bak2");
    EXPECT_TRUE(lateFailures.isEmpty());
}

TEST_P(VersionedRelocation, AFolderHoldingATrashedFileGoesWithoutIt)
{
    useFreshBucket(true);
    put({"c/", "f/", "f/a.txt", "f/b.txt"});
    // In a versioned bucket this hides f/b.txt behind a delete marker. A relocation that worked
    // from the stored versions instead of the current keys would bring it back under the new
    // folder.
    deleteObjectUnsigned(peer, bucket, "f/b.txt");
    const QString newKey = relocate(entry("f/"), QStringLiteral("g"));
    EXPECT_EQ(keys(), QStringList({"c/", newKey, newKey + "a.txt"}));
    // The trashed file stays in the trash where it was: its marker and its version.
    EXPECT_EQ(versionsOf("f/b.txt"), QStringList({"f/b.txt:data ", "f/b.txt:marker*"}));
}

INSTANTIATE_TEST_SUITE_P(RenameOrMove, VersionedRelocation, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Rename" : "Move"); });

// ---- the order of the requests, and failures on the way ----

class RelocationRequests : public DriveServiceEditing, public ::testing::WithParamInterface<bool> {
protected:
    bool renaming() const { return GetParam(); }
    // Renames folder "big/" to "moved", or moves it into "c/".
    void relocateFolder(bool versioning)
    {
        if (renaming())
            rename(entry("big/"), QStringLiteral("moved"), versioning);
        else
            run(drive.copyOrMoveEntries({entry("big/")}, entry("c/"), EntryMoveType::move, versioning));
    }
    QString newPrefix() const { return renaming() ? QStringLiteral("moved/") : QStringLiteral("c/big/"); }
};

TEST_P(RelocationRequests, EveryCopyPrecedesTheDeletesAnd1001KeysTakeTwoRequests)
{
    useFreshBucket(false);
    // "c/" takes index 0, so the keys to be relocated start at index 1. The offset in bodyLength
    // below depends on this.
    QStringList objects = {"c/"};
    for (int i = 0; i < 1001; ++i)
        objects.append(QStringLiteral("big/%1.txt").arg(i, 4, 10, QLatin1Char('0')));
    put(objects);
    proxy.clearRequests();
    relocateFolder(false);

    // DeleteObjects bodies are recorded by their lengths: those of the first 1000 keys, then the last.
    const auto bodyLength = [&](qsizetype from, qsizetype count) {
        // The quiet flag changes the length of the XML, so it is derived from the same endpoint
        // the drive uses. bodyLength(1000, 1) takes the element at index 1001, which is
        // "big/1000.txt".
        DeleteObjectsRequest request{{}, deleteQuietForEndpoint(profile.endpoint)};
        for (const QString& key : objects.mid(1 + from, count))
            request.entries.append(DeleteObjectEntry{key, std::nullopt});
        return qint64(request.toXml().size());
    };
    int copies = 0;
    QList<qint64> deleteBodies;
    for (const UploadProxy::Request& request : proxy.requests()) {
        if (isCopy(request)) {
            // Requests are recorded in the order they arrive. A delete seen before a copy would
            // mean that originals were removed while others still had no copy.
            EXPECT_TRUE(deleteBodies.isEmpty()) << "a copy after a delete";
            ++copies;
        } else if (isDeleteObjects(request)) {
            deleteBodies.append(request.bodyLength);
        } else {
            EXPECT_TRUE(request.method == "GET") << request.method.toStdString();
        }
    }
    EXPECT_EQ(copies, 1001);
    EXPECT_EQ(deleteBodies, QList<qint64>({bodyLength(0, 1000), bodyLength(1000, 1)}));
    EXPECT_TRUE(keys("big/").isEmpty());
    EXPECT_EQ(keys(newPrefix()).size(), 1001);
}

// After the deletes the version removal fails: a rename is done and reports the failure late; a
// move passes it on, the old keys already deleted.
TEST_P(RelocationRequests, AFailingVersionRemovalComesAfterTheDeletes)
{
    useFreshBucket(true);
    put({"c/", "big/1.txt", "big/2.txt"});
    proxy.clearRequests();
    // The first DeleteObjects request puts delete markers on the old keys, and the second removes
    // the versions that were copied. Refusing the second leaves a relocation whose objects are all
    // in place but whose old versions are still stored.
    refuseNth(2, isDeleteObjects);
    if (renaming()) {
        EXPECT_NO_THROW(relocateFolder(true));
        ASSERT_EQ(lateFailures.size(), 1);
        EXPECT_FALSE(lateFailures.first().isEmpty());
    } else {
        EXPECT_THROW(relocateFolder(true), SorviError);
    }
    EXPECT_TRUE(keys("big/").isEmpty());
    EXPECT_EQ(keys(newPrefix()), QStringList({newPrefix() + "1.txt", newPrefix() + "2.txt"}));
    // The data of both old keys is still there below the markers, since the refused request was
    // the one to remove it. It ends the same way for a rename and a move, which differ in how the
    // failure is reported.
    EXPECT_EQ(versionsOf("big/"),
              QStringList({"big/1.txt:data ", "big/1.txt:marker*", "big/2.txt:data ", "big/2.txt:marker*"}));
}

INSTANTIATE_TEST_SUITE_P(RenameOrMove, RelocationRequests, ::testing::Bool(),
                         [](const auto& info) { return std::string(info.param ? "Rename" : "Move"); });

// ---- a copy failing part-way ----

enum class Relocation { rename, move, copy };

struct FailedRelocationCase {
    Relocation relocation;
    bool versioned;
};

class FailedRelocation : public DriveServiceEditing, public ::testing::WithParamInterface<FailedRelocationCase> {
protected:
    // Renames folder "big/" to "moved", or moves or copies it into "c/".
    void relocateFolder()
    {
        const FailedRelocationCase c = GetParam();
        if (c.relocation == Relocation::rename) {
            rename(entry("big/"), QStringLiteral("moved"), c.versioned);
            return;
        }
        const EntryMoveType moveType = c.relocation == Relocation::move ? EntryMoveType::move : EntryMoveType::copy;
        run(drive.copyOrMoveEntries({entry("big/")}, entry("c/"), moveType, c.versioned));
    }
    QString newPrefix() const
    {
        // A move and a copy both land in "c/big/". A rename changes the name of the folder itself.
        return GetParam().relocation == Relocation::rename ? QStringLiteral("moved/") : QStringLiteral("c/big/");
    }
    // Every key under the prefix with its content.
    QStringList contents(const QString& prefix)
    {
        QStringList result;
        // Gives lines such as "big/1.txt=1.txt", so one comparison of lists covers both the keys
        // and what they hold.
        for (const QString& stored : keys(prefix))
            result.append(stored + u'=' + QString::fromUtf8(getObjectUnsigned(peer, bucket, stored)));
        return result;
    }
};

std::string failedRelocationName(const ::testing::TestParamInfo<FailedRelocationCase>& info)
{
    // Indexed by the enum's value, so these names must stay in the order in which Relocation
    // declares its values.
    const char* names[] = {"Rename", "Move", "Copy"};
    return std::string(names[int(info.param.relocation)]) + (info.param.versioned ? "Versioned" : "Unversioned");
}

QList<FailedRelocationCase> failedRelocationCases()
{
    // Three kinds of relocation, each without and with versioning, make six cases.
    QList<FailedRelocationCase> cases;
    for (const Relocation relocation : {Relocation::rename, Relocation::move, Relocation::copy})
        for (const bool versioned : {false, true})
            cases.append({relocation, versioned});
    return cases;
}

// The third copy fails: the two copies made are removed again (with versioning their versions,
// leaving no delete marker, and an older trashed file under a new key keeps its history), the
// originals stay as they were, and a retry is not refused as a clash.
TEST_P(FailedRelocation, TheCopiesMadeAreRemovedAndARetryStartsClean)
{
    const bool versioned = GetParam().versioned;
    useFreshBucket(versioned);
    put({"c/"});
    for (const QString& name : QStringList{"1.txt", "2.txt", "3.txt"})
        put({"big/" + name}, name.toUtf8());
    if (versioned) {
        // Leaves an older version under a delete marker at a key the second copy will write. The
        // name counts as free, so the relocation starts, but taking that copy back must remove its
        // own version and leave these two entries.
        put({newPrefix() + "2.txt"}, "trashed");
        deleteObjectUnsigned(peer, bucket, newPrefix() + "2.txt");
    }
    const QStringList originals = contents("big/");
    const QStringList originalVersions = versionsOf("big/");
    const QStringList newVersions = versionsOf(newPrefix());
    proxy.clearRequests();
    // With three files in the folder the last copy is the one that fails, after two have been made
    // and before any original may be deleted.
    refuseNth(3, isCopy);
    try {
        relocateFolder();
        ADD_FAILURE() << "the failing copy was not reported";
    } catch (const S3ResponseError& error) {
        EXPECT_EQ(error.status(), 403);
    }
    EXPECT_EQ(contents("big/"), originals);
    EXPECT_TRUE(keys(newPrefix()).isEmpty());
    EXPECT_EQ(versionsOf("big/"), originalVersions);
    // Compares the full history and not just the current keys. A copy undone with an ordinary
    // delete would also vanish from the listing above, but it would leave a version and a marker
    // behind.
    EXPECT_EQ(versionsOf(newPrefix()), newVersions);
    EXPECT_TRUE(lateFailures.isEmpty());

    proxy.setErrorFilter({});
    relocateFolder();
    QStringList relocated;
    // "big/" is four characters long, so mid(4) turns "big/1.txt=1.txt" into "1.txt=1.txt", and
    // the new prefix makes it "moved/1.txt=1.txt" or "c/big/1.txt=1.txt".
    for (const QString& original : originals)
        relocated.append(newPrefix() + original.mid(4));
    EXPECT_EQ(contents(newPrefix()), relocated);
    EXPECT_EQ(contents("big/"), GetParam().relocation == Relocation::copy ? originals : QStringList());
}

INSTANTIATE_TEST_SUITE_P(Table, FailedRelocation, ::testing::ValuesIn(failedRelocationCases()), failedRelocationName);

// The removal of the copies fails too: both failures are shown, the originals stay.
TEST_F(DriveServiceEditing, AFailingRemovalOfTheCopiesIsShownAndTheOriginalsStay)
{
    useFreshBucket(false);
    put({"c/", "big/1.txt", "big/2.txt"});
    auto copies = std::make_shared<int>(0);
    proxy.setErrorFilter([copies](const UploadProxy::Request& request) {
        // Lets the first copy through, refuses the second and refuses every DeleteObjects request,
        // so the attempt to take the first copy back fails as well.
        return (isCopy(request) && ++*copies == 2) || isDeleteObjects(request);
    });
    try {
        run(drive.copyOrMoveEntries({entry("big/")}, entry("c/"), EntryMoveType::move, false));
        ADD_FAILURE() << "the failing copy was not reported";
    } catch (const SorviError& error) {
        const QStringList lines = error.message().split(u'\n');
        // Stops the test on any other count, because both lines are read by index below.
        ASSERT_EQ(lines.size(), 2) << error.message().toStdString();
        EXPECT_EQ(lines[0], "Refused by the test proxy"); // the copy's own failure
        EXPECT_TRUE(lines[1].startsWith(QStringLiteral("Removing the copies made so far failed too: ")))
            << lines[1].toStdString();
    }
    EXPECT_EQ(keys("big/"), QStringList({"big/1.txt", "big/2.txt"}));
    // The first copy stays behind, since the request that should have removed it was refused. The
    // second was never made.
    EXPECT_EQ(keys("c/big/"), QStringList({"c/big/1.txt"}));
}

} // namespace
