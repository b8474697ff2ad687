/*
 * Sets up one folder pair and lets a test arrange and inspect its local files, its remote objects
 * and its rows in the sync database. Remote content is written unsigned for a plain profile and
 * through rclone for one with a password, so encrypted objects come from an independent
 * implementation. Listings use the app's own remoteTree(), whose entries supply the keys, times
 * and ETags. Readers of file content return nullopt for something absent, while the lookups of
 * times, ETags and rows that a test counts on throw.
 */
#include "SyncPairFixture.h"

#include "core/AppGlobals.h"
#include "storage/ProfileSession.h"
#include "storage/RemotePath.h"
#include "support/Async.h"
#include "support/ListingsPeers.h"
#include "support/UploadPeers.h"
#include "sync/RemoteTrees.h"

#include <QDir>
#include <QFile>
#include <stdexcept>

namespace tessary::test {

SyncPairFixture::SyncPairFixture(SyncMode mode, bool versioned, const std::optional<QString>& withPassword,
                                 const QString& remoteRoot)
    : peer(S3Peer::get()), bucket(peer.freshBucket(versioned)), password(withPassword)
{
    if (!folder.isValid())
        throw std::runtime_error("no temporary folder");
    setAppVersion(QStringLiteral("test-1.0"));
    // The proxy comes before the profile, which is built with its port.
    proxy = std::make_unique<UploadProxy>(peer.host, quint16(peer.port));
    profile = upload::uploadProfile(peer, proxy->port(), bucket, password);
    pair.localPath = folder.filePath(QStringLiteral("local"));
    pair.remotePath = remoteRoot;
    pair.mode = mode;
    QDir().mkpath(pair.localPath);
    // Creates the settings repository that the insert below needs.
    restart();
    run(settings->insert(profile, pair));
}

SyncPairFixture::~SyncPairFixture()
{
    // The session pointer set by restart() refers into the harness, which is destroyed after this
    // body, so it is cleared first.
    setProfileSession(nullptr);
}

void SyncPairFixture::restart()
{
    // The engine goes first because it was built on the two repositories and on the harness's
    // manager and session.
    engine.reset();
    settings.reset();
    syncState.reset();
    harness.reset(); // one box store at a time
    harness = std::make_unique<DownloadHarness>(profile);
    // The same data folder each time, so rows and settings written before a restart are found
    // again after it. It has to be set before the repositories are built from these directories.
    harness->directories.data = AppDirectory{folder.filePath(QStringLiteral("data"))};
    syncState = std::make_unique<SyncStateRepository>(harness->directories);
    // Each restart makes a new harness, so the session pointer must be set again.
    setProfileSession(&harness->session);
    settings = std::make_unique<SyncSettingsRepository>(harness->directories);
    engine = std::make_unique<SyncEngine>(*syncState, *settings, *harness->manager, harness->session);
}

bool SyncPairFixture::sync(const QString& subPath)
{
    return run(engine->syncFolder(pair, subPath));
}

// Missing parent folders are created and an existing file is replaced. Without a modified time the
// file keeps the time of this write.
void SyncPairFixture::writeLocal(const QString& rel, const QByteArray& content, const std::optional<QDateTime>& modified)
{
    const QString path = localPath(rel);
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(content) != content.size())
        throw std::runtime_error("cannot write " + path.toStdString());
    // Written out first: bytes still buffered would set the time again when the file closes.
    if (modified && !(file.flush() && file.setFileTime(*modified, QFileDevice::FileModificationTime)))
        throw std::runtime_error("cannot set the time of " + path.toStdString());
}

// An empty file gives an empty array, a file that cannot be opened gives nullopt.
std::optional<QByteArray> SyncPairFixture::readLocal(const QString& rel) const
{
    QFile file(localPath(rel));
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

QDateTime SyncPairFixture::localTime(const QString& rel) const
{
    return QFileInfo(localPath(rel)).lastModified().toUTC();
}

void SyncPairFixture::putRemote(const QString& rel, const QByteArray& content)
{
    const QString key = remoteKeyPrefix(pair.remotePath) + rel;
    // Without a password the key and the bytes are stored as they are. With one, rclone takes the
    // content on its standard input and writes it through the "secret:" remote.
    if (!password) {
        putObjectsUnsigned(peer, bucket, {key}, content);
        return;
    }
    Rclone rclone(*password, "s3:" + bucket);
    rclone.addS3Remote(peer);
    const ProcessResult result = rclone.run({QStringLiteral("rcat"), "secret:" + key}, content);
    if (result.exitCode != 0)
        throw std::runtime_error("rclone rcat failed: " + result.err.toStdString());
}

void SyncPairFixture::deleteRemote(const QString& rel)
{
    // The delete is sent straight to the bucket, so it needs the key as stored there, which
    // encryptRemotePath() derives from the plain one.
    deleteObjectUnsigned(peer, bucket, encryptRemotePath(remoteKeyPrefix(pair.remotePath) + rel, profile));
}

std::optional<QByteArray> SyncPairFixture::readRemote(const QString& rel) const
{
    // Fetches every object under the root to return one, so a test that needs several should call
    // remoteFiles() once.
    const QMap<QString, QByteArray> files = remoteFiles();
    const auto found = files.constFind(rel);
    return found == files.constEnd() ? std::nullopt : std::optional<QByteArray>(*found);
}

QMap<QString, QByteArray> SyncPairFixture::remoteFiles() const
{
    QMap<QString, QByteArray> files;
    const SyncTree tree = run(remoteTree(profile, pair.remotePath, QString()));
    for (const auto& [rel, entry] : tree) {
        // Folder entries have no content to compare, so the result holds files only.
        if (entry.isFolder)
            continue;
        if (!password) {
            // The map key is relative to the pair's root, while remoteId is the full key that the
            // server or rclone needs.
            files.insert(rel, getObjectUnsigned(peer, bucket, entry.remoteId));
            continue;
        }
        Rclone rclone(*password, "s3:" + bucket);
        rclone.addS3Remote(peer);
        files.insert(rel, rclone.run({QStringLiteral("cat"), "secret:" + entry.remoteId}).out);
    }
    return files;
}

QDateTime SyncPairFixture::remoteTime(const QString& rel) const
{
    const SyncTree tree = run(remoteTree(profile, pair.remotePath, QString()));
    const SyncStateEntry* entry = tree.find(rel);
    if (!entry || !entry->remoteServerModified)
        throw std::runtime_error("no remote time of " + rel.toStdString());
    return *entry->remoteServerModified;
}

QString SyncPairFixture::remoteETag(const QString& rel) const
{
    const SyncTree tree = run(remoteTree(profile, pair.remotePath, QString()));
    const SyncStateEntry* entry = tree.find(rel);
    if (!entry || !entry->remoteETag)
        throw std::runtime_error("no remote ETag of " + rel.toStdString());
    return *entry->remoteETag;
}

QDateTime SyncPairFixture::markerTime(const QString& rel) const
{
    // Markers are listed apart from the live tree, since a deleted object no longer appears there.
    // On an unversioned bucket there is none to find and this throws.
    const SyncTree markers = run(deleteMarkers(profile, pair.remotePath, rel));
    const SyncStateEntry* marker = markers.find(rel);
    if (!marker || !marker->remoteServerModified)
        throw std::runtime_error("no delete marker of " + rel.toStdString());
    return *marker->remoteServerModified;
}

SyncStateEntry SyncPairFixture::rowFor(const QString& rel) const
{
    // Times and ETag stay unset; a test fills in those its case needs and then calls putRow().
    SyncStateEntry entry;
    entry.remoteId = remoteKeyPrefix(pair.remotePath) + rel;
    entry.localPath = localPath(rel);
    return entry;
}

std::optional<SyncStateEntry> SyncPairFixture::findRow(const QString& rel) const
{
    const SyncStateEntry key = rowFor(rel);
    // The lookup takes both halves of the key, the remote id and the local path.
    return run(syncState->findByLocalPath(profile, key.remoteId, key.localPath));
}

SyncStateEntry SyncPairFixture::row(const QString& rel) const
{
    const std::optional<SyncStateEntry> found = findRow(rel);
    if (!found)
        throw std::runtime_error("no row of " + rel.toStdString());
    return *found;
}

void SyncPairFixture::putRow(const SyncStateEntry& entry)
{
    run(syncState->insert(profile, entry));
}

int SyncPairFixture::rowCount() const
{
    // Counts the whole table, not just this pair's rows, so 0 means that nothing at all is left.
    // An aggregate query always yields one row, so a single step is enough.
    SqliteStatement query = syncState->openSyncStateDb(profile).prepare(QStringLiteral("select count(*) from sync"));
    query.step();
    return int(query.number(0).value_or(0));
}

SyncFolder SyncPairFixture::storedPair() const
{
    const QList<SyncFolder> pairs = run(settings->listSyncFolders(profile));
    // Throws for none as well as for several, so it suits only tests that keep a single pair.
    if (pairs.size() != 1)
        throw std::runtime_error("not one stored pair");
    return pairs.first();
}

} // namespace tessary::test
