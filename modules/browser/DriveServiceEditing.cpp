/*
 * Holds the drive's editing operations; what an operation throws is kept in the returned task and
 * reaches the caller at co_await, not at the call.
 */
#include "browser/DriveService.h"

#include <stdexcept>

namespace tessary {

QCoro::Task<RemoteEntry> DriveService::createEmptyFile(QString, std::optional<QString>) const
{
    // The co_return after the throw is never reached, but it is what makes the body a coroutine;
    // without it the exception would leave the call directly.
    throw std::logic_error("createEmptyFile is not built yet");
    co_return RemoteEntry{};
}

QCoro::Task<RemoteEntry> DriveService::createFolder(QString, std::optional<QString>) const
{
    throw std::logic_error("createFolder is not built yet");
    co_return RemoteEntry{};
}

QCoro::AsyncGenerator<QByteArray> DriveService::emptyContent()
{
    // Yields one chunk of zero bytes, then ends.
    co_yield QByteArray();
}

QCoro::Task<> DriveService::putObjectStream(S3Client, QString, QString, QCoro::AsyncGenerator<QByteArray>,
                                            S3Headers) const
{
    throw std::logic_error("putObjectStream is not built yet");
    co_return;
}

QCoro::Task<QString> DriveService::renameEntry(LateFailureReport, RemoteEntry, QString, bool) const
{
    throw std::logic_error("renameEntry is not built yet");
    co_return QString();
}

QCoro::Task<> DriveService::copyOrMoveEntries(QList<RemoteEntry>, RemoteEntry, EntryMoveType, bool) const
{
    throw std::logic_error("copyOrMoveEntries is not built yet");
    co_return;
}

} // namespace tessary
