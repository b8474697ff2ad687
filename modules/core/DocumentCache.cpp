/*
 * Measures and empties a cache folder through std::filesystem. Measuring is lenient, skipping what
 * it cannot read, while clearing reports its first failure as DocumentCacheError. Both look at the
 * root without following links, so a root that is itself a link is treated like a missing one.
 */
#include "core/DocumentCache.h"

#include <QFuture>
#include <QPromise>
#include <QThreadPool>
#include <QCoroFuture>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

namespace tessary {

namespace fs = std::filesystem;

namespace {

fs::path toPath(const QString& directory)
{
    return fs::path(directory.toStdU16String());
}

QString describe(const fs::path& entry, const std::error_code& error)
{
    return QString::fromStdU16String(entry.u16string()) + QStringLiteral(": ")
        + QString::fromLocal8Bit(error.message().c_str());
}

} // namespace

qint64 cacheDirectorySize(const QString& directory)
{
    std::error_code error;
    const fs::path root = toPath(directory);
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return 0;
    qint64 total = 0;
    // The iterator does not enter linked folders unless asked to (follow_directory_symlink).
    fs::recursive_directory_iterator it(root, fs::directory_options::skip_permission_denied, error);
    // A failed step ends the walk, and the bytes counted so far are returned.
    for (const fs::recursive_directory_iterator end; !error && it != end; it.increment(error)) {
        // Kept apart from the loop's error, so a file that vanishes during the walk is skipped
        // without ending it.
        std::error_code statusError;
        const fs::file_status status = it->symlink_status(statusError);
        if (statusError || !fs::is_regular_file(status))
            continue;
        const std::uintmax_t size = it->file_size(statusError);
        if (!statusError)
            total += static_cast<qint64>(size);
    }
    return total;
}

QCoro::Task<qint64> measureCacheDirectory(QString directory)
{
    // QPromise can only be moved; sharing it keeps the lambda copyable, as a std::function
    // requires.
    auto promise = std::make_shared<QPromise<qint64>>();
    QFuture<qint64> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, directory] {
        promise->addResult(cacheDirectorySize(directory));
        promise->finish();
    });
    co_return co_await future;
}

void clearCacheDirectory(const QString& directory)
{
    const fs::path root = toPath(directory);
    std::error_code error;
    if (!fs::is_directory(fs::symlink_status(root, error)))
        return;
    // The listing is taken whole first: deleting while a directory stream is open may skip entries.
    std::vector<fs::path> entries;
    fs::directory_iterator it(root, error);
    for (const fs::directory_iterator end; !error && it != end; it.increment(error))
        entries.push_back(it->path());
    // A listing that broke off throws here, before anything has been deleted.
    if (error)
        throw DocumentCacheError(describe(root, error).toStdString());
    for (const fs::path& entry : entries) {
        // remove_all deletes a symbolic link itself and never descends into its target.
        fs::remove_all(entry, error);
        // An entry that has disappeared since the listing is no error: remove_all then just
        // removes nothing.
        if (error)
            throw DocumentCacheError(describe(entry, error).toStdString());
    }
}

} // namespace tessary
