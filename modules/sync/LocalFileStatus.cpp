/*
 * Looks up facts about local paths and hashes file contents. The time and folder lookups share one
 * stat wrapper and each accept a single kind of entry, returning nothing for the rest. fileMd5Hex
 * moves the blocking read to a pool thread and hands the digest or the failure back through a
 * coroutine. Nothing is cached, so an answer holds only for the moment of the call.
 */
#include "sync/LocalFileStatus.h"

#include "sync/LocalTree.h"

#include <QFile>
#include <QUnhandledException>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <openssl/evp.h>
#include <memory>
#include <sys/stat.h>

namespace tessary {

namespace {

std::optional<struct stat> statusOf(const QString& path)
{
    struct stat status {};
    // stat follows links, and every failure gives nullopt, so a missing path and one that may not
    // be reached look the same.
    if (::stat(QFile::encodeName(path).constData(), &status) != 0)
        return std::nullopt;
    return status;
}

QString md5HexOf(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw LocalTreeError(("Cannot read " + path + ": " + file.errorString()).toStdString());
    const std::unique_ptr<EVP_MD_CTX, decltype(&EVP_MD_CTX_free)> context(EVP_MD_CTX_new(), EVP_MD_CTX_free);
    if (!context || EVP_DigestInit_ex(context.get(), EVP_md5(), nullptr) != 1)
        throw std::runtime_error("MD5 digest failed");
    // Reading in 1 MiB pieces keeps memory use independent of the file size. The buffer may start
    // uninitialised because only the bytes just read are hashed.
    QByteArray buffer(1 << 20, Qt::Uninitialized);
    for (;;) {
        const qint64 read = file.read(buffer.data(), buffer.size());
        // A negative count is a read error, zero the end of the file; taking both as the end would
        // return the digest of a truncated file.
        if (read < 0)
            throw LocalTreeError(("Cannot read " + path + ": " + file.errorString()).toStdString());
        if (read == 0)
            break;
        if (EVP_DigestUpdate(context.get(), buffer.constData(), static_cast<size_t>(read)) != 1)
            throw std::runtime_error("MD5 digest failed");
    }
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    if (EVP_DigestFinal_ex(context.get(), digest, &length) != 1)
        throw std::runtime_error("MD5 digest failed");
    return QString::fromLatin1(QByteArray(reinterpret_cast<const char*>(digest), qsizetype(length)).toHex());
}

} // namespace

QDateTime localModificationTime(const struct stat& status)
{
    // Seconds are widened to 64 bits before the multiplication. With tv_sec 5 and tv_nsec 1999999
    // the result is 5001 ms, as the division drops the rest.
    return QDateTime::fromMSecsSinceEpoch(qint64(status.st_mtim.tv_sec) * 1000 + status.st_mtim.tv_nsec / 1000000,
                                          Qt::UTC);
}

std::optional<QDateTime> localFileTime(const QString& path)
{
    const std::optional<struct stat> status = statusOf(path);
    if (!status || !S_ISREG(status->st_mode))
        return std::nullopt;
    return localModificationTime(*status);
}

std::optional<LocalFolderId> localFolderId(const QString& path)
{
    const std::optional<struct stat> status = statusOf(path);
    if (!status || !S_ISDIR(status->st_mode))
        return std::nullopt;
    // Inode numbers are unique only within one device, so both are needed.
    return LocalFolderId{status->st_dev, status->st_ino};
}

QCoro::Task<QString> fileMd5Hex(QString path)
{
    // Named, not a temporary inside the co_await: g++ 12 destroys such a temporary twice.
    QFuture<QString> digest = QtConcurrent::run([path = std::move(path)] { return md5HexOf(path); });
    try {
        co_return co_await digest;
    } catch (const QUnhandledException& failure) {
        // QtConcurrent wraps exceptions that are not QException in QUnhandledException; rethrowing
        // the inner one lets callers catch LocalTreeError itself.
        std::rethrow_exception(failure.exception());
    }
}

} // namespace tessary
