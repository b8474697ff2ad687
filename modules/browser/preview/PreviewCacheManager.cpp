/*
 * Keeps downloaded preview pictures on disk per profile and shares one download among all who ask
 * for the same key. file() answers from the store while a copy is valid; otherwise it starts
 * download() and waits for downloadEnded. The store holds the files and their validity, the
 * fetcher talks to the server, and downloads_ and running_ track what is under way.
 * previewCacheManager() hands out the manager for a profile and remembers the latest one, once a
 * cache directory has been set.
 */
#include "browser/preview/PreviewCacheManager.h"

#include "browser/proxy/SignalWait.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "platform/PrivateFiles.h"
#include "transfers/DownloadErrors.h"

#include <QFile>
#include <QStandardPaths>

namespace tessary {

PreviewCacheManager::PreviewCacheManager(QString key, StorageProfile profile, QString folder, PreviewCacheLimits limits)
    : key_(std::move(key)), store_(std::move(folder), limits), fetcher_(std::move(profile))
{
}

QCoro::Task<QString> PreviewCacheManager::file(QByteArray url, QString key)
{
    // Holds the manager through the waits below, even if the memo drops it meanwhile. It requires
    // that a shared_ptr owns the manager.
    const std::shared_ptr<PreviewCacheManager> self = shared_from_this();
    std::shared_ptr<Download> running = downloads_.value(key);
    if (!running) {
        std::optional<PreviewCacheStore::Entry> cached = store_.lookup(key);
        // With an address, a copy counts only while its time lies ahead: valid until 1000 at time
        // 1000 is already expired and is asked for again. Without an address, an expired copy is
        // served as well.
        if (cached && (url.isEmpty() || cached->validUntilMs > Clock::nowMs()))
            co_return cached->path;
        if (url.isEmpty())
            throw PreviewCacheMissError("Nothing cached for the picture");
        running = std::make_shared<Download>();
        // Entered before download() starts, because download() removes the key at its end; a later
        // insert could leave a finished download in the map.
        downloads_.insert(key, running);
        download(url, key, std::move(cached), running);
    }
    // downloadEnded does not say which key ended, so each asker tests its own download again after
    // every signal.
    while (!running->done)
        co_await SignalWait().on(this, &PreviewCacheManager::downloadEnded);
    if (!running->path)
        throw std::runtime_error(running->error.toStdString());
    // A copy for each asker: co_return would move out of the shared result.
    QString path = *running->path;
    co_return path;
}

QCoro::Task<> PreviewCacheManager::download(QByteArray url, QString key, std::optional<PreviewCacheStore::Entry> stale,
                                            std::shared_ptr<Download> result)
{
    const std::shared_ptr<PreviewCacheManager> self = shared_from_this();
    co_await waitForSlot();
    // waitForSlot() only waits; the slot is taken here and given back below, before the signal
    // that wakes the waiting downloads.
    ++running_;
    const QString path = store_.filePathFor(key);
    try {
        const std::optional<QString> eTag = stale ? stale->eTag : std::nullopt;
        const FetchedFile fetched = co_await fetcher_.fetch(url, eTag, path);
        // The server confirmed the old copy by its eTag, so only its validity is renewed and the
        // file stays as it is.
        if (fetched.notModified && stale) {
            store_.renew(key, fetched.validUntilMs);
            result->path = stale->path;
        } else if (fetched.notModified) {
            // A "not modified" answer without an old copy leaves no file to show, so it is handled
            // as a failed download.
            throw DownloadStatusError(304);
        } else {
            store_.record(key, {}, fetched.eTag, fetched.validUntilMs);
            result->path = path;
        }
    } catch (const std::exception& error) {
        result->error = QString::fromUtf8(error.what());
        instanceLogger().warning(QStringLiteral("Preview download failed"), result->error);
        // A picture that could not be asked for again is still better than none.
        if (stale)
            result->path = stale->path;
    }
    // Everything is settled before the signal: woken askers find done set, waiting downloads find
    // the slot free, and a new request for the key goes to the store instead of joining a finished
    // download.
    --running_;
    result->done = true;
    downloads_.remove(key);
    Q_EMIT downloadEnded();
}

QCoro::Task<> PreviewCacheManager::waitForSlot()
{
    while (running_ >= maxConcurrentDownloads)
        co_await SignalWait().on(this, &PreviewCacheManager::downloadEnded);
}

// Takes whatever the store has without looking at its validity, and never starts a download.
std::optional<QByteArray> PreviewCacheManager::fileBytes(const QString& key)
{
    const std::optional<PreviewCacheStore::Entry> cached = store_.lookup(key);
    if (!cached)
        return std::nullopt;
    QFile file(cached->path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    return file.readAll();
}

void PreviewCacheManager::putFile(const QString& key, const QByteArray& bytes, const QString& extension, qint64 validForMs)
{
    store_.store(key, bytes, extension, validForMs);
}

namespace {

// Compared in addition to the fingerprint, so a profile with other decryption keys gets a new
// manager even if its fingerprint is equal.
bool sameDecryption(const StorageProfile& a, const StorageProfile& b)
{
    return a.encryptionKey == b.encryptionKey && a.rcloneDerivedKey == b.rcloneDerivedKey;
}

// Room for a single manager: asking for another profile replaces it, while holders of the earlier
// one keep theirs alive.
struct Memo {
    std::optional<QString> directory;
    QString key;
    std::shared_ptr<PreviewCacheManager> manager;
};

Memo& memo()
{
    static Memo slot;
    return slot;
}

} // namespace

void setPreviewCacheDirectory(std::optional<QString> folder)
{
    // Replaces the whole slot, so a manager made for the earlier folder is not handed out again.
    // With no folder, previewCacheManager() throws.
    memo() = Memo{std::move(folder), {}, nullptr};
}

QString initPreviewCacheDirectory()
{
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    if (cache.isEmpty())
        throw AppDirectoryError("This system reports no cache folder.");
    const QString folder = cache + QStringLiteral("/tessary-thumbnails");
    // The private folder has to exist before it is set, since managers are given paths inside it.
    ensurePrivateDirectory(folder, FolderLink::replace);
    setPreviewCacheDirectory(folder);
    return folder;
}

std::shared_ptr<PreviewCacheManager> previewCacheManager(const StorageProfile& profile)
{
    Memo& slot = memo();
    const QString key = profileKeyFingerprint(profile, true);
    if (slot.manager && slot.key == key && sameDecryption(slot.manager->profile(), profile))
        return slot.manager;
    if (!slot.directory)
        throw AppDirectoryError("This system has no folder for the thumbnail cache");
    // Each fingerprint has its own subfolder: the directory "/c/thumbs" and the key "k1" give
    // "/c/thumbs/k1".
    slot.manager = std::make_shared<PreviewCacheManager>(key, profile, *slot.directory + QLatin1Char('/') + key);
    slot.key = key;
    return slot.manager;
}

QCoro::Task<> emptyPreviewCache(StorageProfile profile)
{
    // Emptied before the generation is raised, so whoever reacts to raised() asks the cache after
    // the emptying.
    previewCacheManager(profile)->empty();
    PreviewCacheGeneration::instance().raise();
    co_return;
}

PreviewCacheGeneration& PreviewCacheGeneration::instance()
{
    static PreviewCacheGeneration generation;
    return generation;
}

void PreviewCacheGeneration::raise()
{
    // Counted up before the signal, so receivers already read the new value.
    ++value_;
    Q_EMIT raised();
}

} // namespace tessary
