#include "transfers/ZipDownload.h"

#include "platform/Logger.h"
#include "storage/SorviError.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadPaths.h"
#include "transfers/TransferManager.h"

#include <QFile>
#include <memory>
#include <zip.h>

namespace tessary {

QString safeZipMemberName(const QString& entryName)
{
    QString normalised = entryName;
    normalised.replace(u'\\', u'/');
    QStringList kept;
    for (const QString& segment : normalised.split(u'/')) {
        if (!segment.isEmpty() && segment != QLatin1String(".") && segment != QLatin1String(".."))
            kept.append(QString(segment).remove(QChar(0)));
    }
    const QString name = kept.join(u'/');
    return name.isEmpty() ? QStringLiteral("file") : name;
}

QString ZipDownloadArchive::addMember(const QString& entryName, QString file, QDateTime modified)
{
    const QString safe = safeZipMemberName(entryName);
    const qsizetype slash = safe.lastIndexOf(u'/');
    const QString folder = safe.left(slash + 1);
    const QString fileName = safe.mid(slash + 1);
    QString name = safe;
    for (int i = 1; names_.contains(name); ++i)
        name = folder + nameCandidate(fileName, i);
    names_.insert(name);
    members_.append({name, std::move(file), std::move(modified)});
    return name;
}

QStringList ZipDownloadArchive::memberNames() const
{
    QStringList names;
    for (const Member& member : members_)
        names.append(member.name);
    return names;
}

namespace {

struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

[[noreturn]] void failZip(const QString& path, zip_t* archive)
{
    throw DownloadError("Failed to write the archive " + path + ": " + QString::fromUtf8(zip_strerror(archive)));
}

} // namespace

void ZipDownloadArchive::writeTo(const QString& path) const
{
    int code = 0;
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) {
        zip_error_t error;
        zip_error_init_with_code(&error, code);
        const QString text = QString::fromUtf8(zip_error_strerror(&error));
        zip_error_fini(&error);
        throw DownloadError("Failed to create the archive " + path + ": " + text);
    }
    for (const Member& member : members_) {
        // libzip reads the file while it writes the archive, one member at a time.
        zip_source_t* source = zip_source_file(archive.get(), QFile::encodeName(member.file).constData(), 0, -1);
        if (!source)
            failZip(path, archive.get());
        const zip_int64_t index = zip_file_add(archive.get(), member.name.toUtf8().constData(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            failZip(path, archive.get());
        }
        const auto at = zip_uint64_t(index);
        if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 0) != 0
            || zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0
            || zip_file_set_mtime(archive.get(), at, time_t(member.modified.toSecsSinceEpoch()), 0) != 0)
            failZip(path, archive.get());
    }
    if (zip_close(archive.get()) != 0) {
        // libzip writes into a temporary file beside the archive and removes it on failure.
        QFile::remove(path);
        failZip(path, archive.get());
    }
    archive.release(); // zip_close freed it
}

void onZipDownloadEvent(TransferManager& manager, ZipDownloadArchive& archive, const RemoteEntry& entry,
                        const QString& fingerprint, const QString& memberFile, const TransferEvent& event)
{
    switch (event.code) {
    case TransferEventCode::done: {
        // A download's completion finishes at once (it publishes no entry); the task is done here.
        [[maybe_unused]] const QCoro::Task<> finished = manager.onTransferFinished(fingerprint, QString());
        archive.addMember(entry.name.value_or(entry.id), memberFile);
        return;
    }
    case TransferEventCode::progress:
        manager.updateProgressPercentage(fingerprint, event.percentage);
        return;
    case TransferEventCode::failed:
        if (event.error)
            manager.markError(fingerprint, *event.error);
        return;
    }
}

void onZipDownloadError(TransferManager& manager, const QString& fingerprint, const std::exception_ptr& error)
{
    if (isDownloadCancellation(error)) {
        AppError cancelled(QStringLiteral("Download cancelled"));
        cancelled.isCancel = true;
        manager.markError(fingerprint, cancelled);
        return;
    }
    const QString text = downloadErrorText(error);
    instanceLogger().warning("Download transfer failed, fingerprint: " + fingerprint + "; Error: " + text);
    manager.markError(fingerprint, AppError("Error: " + text));
}

} // namespace tessary
