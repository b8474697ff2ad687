#pragma once

#include "browser/preview/DecryptingFileFetcher.h"
#include "browser/preview/PreviewCacheStore.h"

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

// The image cache of one profile key: its store (index and files), its downloader and the queue
// of its downloads. Downloads run at most maxConcurrentDownloads at once, and the views asking for
// a key while it downloads share that one download. A running download holds its manager, so one
// that ends after the memo moved to another profile still lands here. Used on the UI thread.
class PreviewCacheManager : public QObject, public std::enable_shared_from_this<PreviewCacheManager> {
    Q_OBJECT
public:
    static constexpr int maxConcurrentDownloads = 10;

    PreviewCacheManager(QString key, StorageProfile profile, QString folder, PreviewCacheLimits limits = {});

    const QString& key() const { return key_; }
    const StorageProfile& profile() const { return fetcher_.profile(); }
    PreviewCacheStore& store() { return store_; }

    // The path of the key's file: the cached one while fresh, else downloaded from url (a stale
    // one is asked for again with its entity tag). Without a url a cached file serves however old
    // it is. Throws when there is neither (the download's failure, or PreviewCacheMissError).
    QCoro::Task<QString> file(QByteArray url, QString key);
    // The bytes of the key's cached file, when there is one.
    std::optional<QByteArray> fileBytes(const QString& key);
    void putFile(const QString& key, const QByteArray& bytes, const QString& extension, qint64 validForMs);
    // Removes every file and index row of this cache.
    void empty() { store_.clear(); }

Q_SIGNALS:
    void downloadEnded();

private:
    struct Download {
        bool done = false;
        std::optional<QString> path;
        QString error;
    };

    QCoro::Task<> download(QByteArray url, QString key, std::optional<PreviewCacheStore::Entry> stale,
                           std::shared_ptr<Download> result);
    QCoro::Task<> waitForSlot();

    QString key_;
    PreviewCacheStore store_;
    DecryptingFileFetcher fetcher_;
    QHash<QString, std::shared_ptr<Download>> downloads_;
    int running_ = 0;
};

// The key has no cached file and nothing to download it from.
class PreviewCacheMissError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The folder the preview caches are made in, one sub-folder per profile key; unset,
// previewCacheManager throws AppDirectoryError.
void setPreviewCacheDirectory(std::optional<QString> folder);

// Start-up: makes "tessary-thumbnails" under the user's cache directory, beside the document
// cache and not in it ("Clear document cache" empties and measures that one, and the thumbnails
// have their own tile), a private folder (0700, a link found there replaced), and sets it as the
// preview cache folder. Returns its path; throws AppDirectoryError when it cannot be made.
QString initPreviewCacheDirectory();

// The cache manager of the profile, memoised in one process-wide slot: the key is
// profileKeyFingerprint(profile, true); the same key gives the held manager, another key builds one
// that replaces it. A held manager whose decryption key differs from the profile's (received
// shares: their profiles share one fingerprint) is replaced too.
std::shared_ptr<PreviewCacheManager> previewCacheManager(const StorageProfile& profile);

// Empties the profile's cache (the settings tile's action) and raises the generation, so views
// ask for their pictures again; completes when done.
QCoro::Task<> emptyPreviewCache(StorageProfile profile);

// A number every emptying raises. Picture addresses carry it, so Qt's pixmap cache never shows a
// picture of an emptied cache.
class PreviewCacheGeneration : public QObject {
    Q_OBJECT
public:
    static PreviewCacheGeneration& instance();
    quint64 value() const { return value_; }
    void raise();

Q_SIGNALS:
    void raised();

private:
    quint64 value_ = 1;
};

} // namespace tessary
