#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// How long a reply may be served from the cache without asking again: Cache-Control's max-age
// (no-cache and no-store: not at all), else Expires, else defaultValidityMs. headers: names in
// lower case.
qint64 replyValidUntilMs(const QMap<QString, QString>& headers, qint64 nowMs);
inline constexpr qint64 defaultValidityMs = qint64(7) * 24 * 60 * 60 * 1000;

// What a fetch left in the cache file.
struct FetchedFile {
    bool notModified = false; // a 304: the file already there stays
    std::optional<QString> eTag;
    qint64 validUntilMs = 0;
};

// The downloader of a preview cache: GETs an address (presigned, a share's) and saves the body
// into the cache file decrypted for the profile given at construction (saveDecryptedCacheFile:
// through a temporary file, so a failed, short or tampered body leaves no file).
class DecryptingFileFetcher {
public:
    explicit DecryptingFileFetcher(StorageProfile profile) : profile_(std::move(profile)) {}

    const StorageProfile& profile() const { return profile_; }
    // With eTag, asks with "if-none-match" and takes a 304 as the file being current. Any status
    // but 200 and 304 throws DownloadStatusError; the request's own failures pass through.
    QCoro::Task<FetchedFile> fetch(QByteArray url, std::optional<QString> eTag, QString targetPath) const;

private:
    StorageProfile profile_;
};

} // namespace tessary
