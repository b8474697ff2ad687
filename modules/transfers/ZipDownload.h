#pragma once

#include "storage/AppError.h"
#include "storage/TransferEvents.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>

namespace tessary {

class TransferManager;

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

// The event handler of one file of a ZIP download (events of downloadObject into memberFile):
// progress updates the transfer, done completes it and adds the file as a member, failed marks it.
void onZipDownloadEvent(TransferManager& manager, ZipDownloadArchive& archive, const RemoteEntry& entry,
                        const QString& fingerprint, const QString& memberFile, const TransferEvent& event);

// The failure handler of one file of a ZIP download: a cancellation ends the transfer with
// "Download cancelled"; anything else is logged and ends it with "Error: " + the error's text.
void onZipDownloadError(TransferManager& manager, const QString& fingerprint, const std::exception_ptr& error);

} // namespace tessary
