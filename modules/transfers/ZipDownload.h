#pragma once

#include "storage/AppError.h"
#include "storage/TransferEvents.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <QCoro/QCoroTask>
#include <exception>
#include <functional>
#include <optional>
#include <vector>

namespace tessary {

class FeatureUsageReporter;
class TransferReporter;

// The archive of a ZIP download, listing its members as their downloads finish. Members are
// local files (each download lands in a file of its own), read only while the archive is written,
// so a selection of any size never sits in memory.
class ZipDownloadArchive {
public:
    // Adds the local file and returns the name it is stored under: the entry's name with "\" and
    // "/" as separators and every empty, "." and ".." segment dropped (no member can point outside
    // the folder it is unpacked into; "file" when nothing is left), and, when the archive already
    // holds that name, its first free candidate ("a (1).txt", as downloads name taken files). The
    // file must stay until writeTo has returned.
    QString addMember(const QString& entryName, QString file, QDateTime modified = QDateTime::currentDateTime());

    QStringList memberNames() const;

    // Writes the archive as a new file (an existing file is never replaced): every member deflate
    // compressed, mode 644, its time, names as UTF-8. Throws DownloadError and then leaves no
    // archive behind.
    void writeTo(const QString& path) const;

private:
    struct Member {
        QString name;
        QString file;
        QDateTime modified;
    };
    QList<Member> members_;
    QSet<QString> names_;
};

// The member name rule of addMember without the de-duplication.
QString safeZipMemberName(const QString& entryName);

// "download_" + milliseconds since the epoch + ".zip".
QString zipDownloadName();

// The event handler of one file of a ZIP download (events of downloadObject into memberFile):
// the event goes to the file's transfer, and a done one adds the file as a member.
void onZipDownloadEvent(TransferReporter& reporter, ZipDownloadArchive& archive, const RemoteEntry& entry,
                        const QString& fingerprint, const QString& memberFile, const TransferEvent& event);

// The failure handler of one file of a ZIP download: a cancellation ends the transfer with
// "Download cancelled"; anything else is logged and ends it with "Error: " + the error's text.
void onZipDownloadError(TransferReporter& reporter, const QString& fingerprint, const std::exception_ptr& error);

// One ZIP download (the body of TransferManager::downloadZip): each file is registered as a
// download of the map (keyed by the hex SHA-256 of its object key) and downloaded into a member
// file of its own in memberFolder, and the members that arrived are written as one archive.
class ZipDownload {
public:
    // Registers and starts the files in order. A file that cannot start (no profile, an address
    // that cannot be signed) ends its transfer with "Error: " + the reason and stops the rest.
    ZipDownload(TransferReporter& reporter, const QList<RemoteEntry>& entries,
                const std::optional<StorageProfile>& profile, const QString& memberFolder,
                const std::function<FeatureUsageReporter&()>& usageReporter);
    ZipDownload(const ZipDownload&) = delete;
    ZipDownload& operator=(const ZipDownload&) = delete;

    // The files that started: all of them, or those before the one that stopped the rest.
    qsizetype queued() const { return qsizetype(downloads_.size()); }

    // Completes when every started file has ended, with the name of the archive written into
    // folder (zipDownloadName); none when no file arrived (each transfer says why). Throws
    // DownloadError, and writes no archive, when the files stopped part-way or the archive cannot
    // be written.
    QCoro::Task<std::optional<QString>> writeArchive(QString folder);

private:
    ZipDownloadArchive archive_;
    std::vector<QCoro::Task<>> downloads_;
    std::optional<QString> stopped_;
};

} // namespace tessary
