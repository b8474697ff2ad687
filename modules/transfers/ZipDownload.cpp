/*
 * Downloads several remote entries side by side into local files and packs those that arrive into
 * one new archive. The constructor registers and starts the downloads; a done event lists its
 * local file in the shared archive object, which holds names and paths but no content.
 * writeArchive then waits for the started downloads before libzip reads the files, so these must
 * stay in place until it completes. The downloads keep references to the reporter and to the
 * archive object, so both must outlive them.
 */
#include "transfers/ZipDownload.h"

#include "platform/Logger.h"
#include "storage/SorviError.h"
#include "transfers/DownloadErrors.h"
#include "platform/Hashes.h"
#include "transfers/DownloadObject.h"
#include "transfers/DownloadPaths.h"
#include "transfers/DownloadRequest.h"
#include "transfers/TransferReporter.h"

#include <QFile>
#include <memory>
#include <zip.h>

namespace tessary {

QString safeZipMemberName(const QString& entryName)
{
    QString normalised = entryName;
    // Backslashes are turned first so that one split handles both separators: "docs\./a.txt"
    // becomes "docs/a.txt".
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
    // Without a slash this is -1, which makes the folder part empty and the file name the whole
    // string.
    const qsizetype slash = safe.lastIndexOf(u'/');
    const QString folder = safe.left(slash + 1);
    const QString fileName = safe.mid(slash + 1);
    QString name = safe;
    // Only the last segment is numbered, so a second "docs/a.txt" stays in its folder as "docs/a
    // (1).txt". Each candidate is checked again, because an entry may already carry a numbered
    // name itself.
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

// Closes an archive without writing its pending changes, which is what an exception in writeTo
// needs.
struct ZipDiscard {
    void operator()(zip_t* archive) const { zip_discard(archive); }
};

// The error text lives in the open archive, so it is read here before unwinding discards the
// handle.
[[noreturn]] void failZip(const QString& path, zip_t* archive)
{
    throw DownloadError("Failed to write the archive " + path + ": " + QString::fromUtf8(zip_strerror(archive)));
}

} // namespace

void ZipDownloadArchive::writeTo(const QString& path) const
{
    int code = 0;
    // ZIP_EXCL makes the open fail when the path already exists. Members are only noted until
    // zip_close, so a throw before that writes nothing.
    std::unique_ptr<zip_t, ZipDiscard> archive(zip_open(QFile::encodeName(path).constData(), ZIP_CREATE | ZIP_EXCL, &code));
    if (!archive) {
        // A failed open gives no archive to ask for the error, so its text is built from the
        // returned code.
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
        // A successful add hands the source over to the archive; after a failed one it still
        // belongs to this method and must be freed here.
        if (index < 0) {
            zip_source_free(source);
            failZip(path, archive.get());
        }
        const auto at = zip_uint64_t(index);
        // The upper 16 bits of the external attributes hold the Unix mode: 0100000 marks a regular
        // file and 0644 gives its permissions.
        if (zip_set_file_compression(archive.get(), at, ZIP_CM_DEFLATE, 0) != 0
            || zip_file_set_external_attributes(archive.get(), at, 0, ZIP_OPSYS_UNIX, (0100644u) << 16) != 0
            || zip_file_set_mtime(archive.get(), at, time_t(member.modified.toSecsSinceEpoch()), 0) != 0)
            failZip(path, archive.get());
    }
    // After a failed close the handle is still open, so the error can be read and the deleter then
    // discards it.
    if (zip_close(archive.get()) != 0) {
        // libzip writes into a temporary file beside the archive and removes it on failure.
        QFile::remove(path);
        failZip(path, archive.get());
    }
    archive.release(); // zip_close freed it
}

QString zipDownloadName()
{
    return QStringLiteral("download_") + QString::number(QDateTime::currentMSecsSinceEpoch()) + QStringLiteral(".zip");
}

void onZipDownloadEvent(TransferReporter& reporter, ZipDownloadArchive& archive, const RemoteEntry& entry,
                        const QString& fingerprint, const QString& memberFile, const TransferEvent& event)
{
    reporter.report(fingerprint, event);
    // Members are listed in the order their downloads finish, so of two entries with equal names
    // the later finisher gets the number. The member's time is the moment this event is handled,
    // and an entry without a name is stored under its id.
    if (event.code == TransferEventCode::done)
        archive.addMember(entry.name.value_or(entry.id), memberFile);
}

void onZipDownloadError(TransferReporter& reporter, const QString& fingerprint, const std::exception_ptr& error)
{
    // A cancellation is flagged with isCancel and leaves no warning in the log, unlike the
    // failures below.
    if (isDownloadCancellation(error)) {
        AppError cancelled(QStringLiteral("Download cancelled"));
        cancelled.isCancel = true;
        reporter.report(fingerprint, TransferEvent::failed(cancelled));
        return;
    }
    const QString text = downloadErrorText(error);
    instanceLogger().warning("Download transfer failed, fingerprint: " + fingerprint + "; Error: " + text);
    reporter.report(fingerprint, TransferEvent::failed(AppError("Error: " + text)));
}

namespace {

// Runs on after the constructor's loop has moved to the next entry, so everything but the reporter
// and the archive is taken by value. Errors end here as events, which keeps one failed file from
// stopping the others.
QCoro::Task<> downloadMember(TransferReporter& reporter, ZipDownloadArchive& archive, RemoteEntry entry,
                             QString fingerprint, QString memberFile, QByteArray url,
                             std::shared_ptr<S3CancelToken> token, StorageProfile profile,
                             std::function<FeatureUsageReporter&()> usageReporter)
{
    const TransferEventCallback onEvent = [&reporter, &archive, entry, fingerprint, memberFile](const TransferEvent& event) {
        onZipDownloadEvent(reporter, archive, entry, fingerprint, memberFile, event);
    };
    try {
        co_await downloadObject(memberFile, nullptr, url, onEvent, token, profile, false,
                                DownloadedFileAccess::ownerOnly, std::nullopt, std::move(usageReporter));
    } catch (...) {
        onZipDownloadError(reporter, fingerprint, std::current_exception());
    }
}

} // namespace

ZipDownload::ZipDownload(TransferReporter& reporter, const QList<RemoteEntry>& entries,
                         const std::optional<StorageProfile>& profile, const QString& memberFolder,
                         const std::function<FeatureUsageReporter&()>& usageReporter)
{
    for (qsizetype i = 0; i < entries.size(); ++i) {
        const RemoteEntry& entry = entries[i];
        const QString fingerprint = sha256Hex(entry.id.toUtf8());
        DownloadTransfer::Options options;
        options.cancelToken = std::make_shared<S3CancelToken>();
        // Registered before anything that can throw, so the handler below has a transfer to report
        // the failure on. The token stored here is the one the download receives, so firing it
        // reaches the running request.
        reporter.add(fingerprint, DownloadTransfer(entry, fingerprint, fingerprint, options));
        try {
            if (!profile)
                throw NoActiveProfileError();
            const QByteArray url = resolveDownloadUrl(entry, false, *profile);
            // The task starts running at once and is kept to be awaited later. The index serves as
            // the local file name, so entries with equal names get separate files, such as "0" and
            // "1" in memberFolder.
            downloads_.push_back(downloadMember(reporter, archive_, entry, fingerprint,
                                                memberFolder + u'/' + QString::number(i), url, options.cancelToken,
                                                *profile, usageReporter));
        } catch (...) {
            const QString text = downloadErrorText(std::current_exception());
            reporter.report(fingerprint, TransferEvent::failed(AppError("Error: " + text)));
            // Remembered for writeArchive, since earlier downloads are still under way. If the
            // second of three entries fails here, the first continues and the third is not
            // registered.
            stopped_ = text;
            break;
        }
    }
}

QCoro::Task<std::optional<QString>> ZipDownload::writeArchive(QString folder)
{
    // The downloads already run side by side; awaiting them in turn only means going on after the
    // slowest.
    for (QCoro::Task<>& download : downloads_)
        co_await download;
    // Checked after the wait, so no started download is still writing its member file when this
    // throws.
    if (stopped_) {
        instanceLogger().warning(QStringLiteral("ZIP download stopped"), *stopped_);
        throw DownloadError(*stopped_);
    }
    // Every file failed or was cancelled (each transfer says why): an archive without members
    // would be no file at all.
    if (archive_.memberNames().isEmpty()) {
        instanceLogger().info(QStringLiteral("ZIP download: no file arrived, no archive written"));
        co_return std::nullopt;
    }
    const QString name = zipDownloadName();
    try {
        archive_.writeTo(folder + u'/' + name);
    } catch (const DownloadError& error) {
        instanceLogger().warning(QStringLiteral("ZIP download failed"), error.message());
        throw;
    }
    co_return name;
}

} // namespace tessary
