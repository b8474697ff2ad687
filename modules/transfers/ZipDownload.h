#pragma once

#include "storage/AppError.h"
#include "storage/TransferEvents.h"
#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QSet>
#include <QString>
#include <exception>
#include <optional>

namespace tessary {

class TransferManager;

// The archive of a ZIP download, filled in memory as its downloads finish.
class ZipDownloadArchive {
public:
    // Adds a file and returns the name it was stored under: the entry's name with "\" and "/" as
    // separators and every empty, "." and ".." segment dropped (no member can point outside the
    // folder it is unpacked into; "file" when nothing is left), and, when the archive already
    // holds that name, its first free candidate ("a (1).txt", as downloads name taken files).
    QString addMember(const QString& entryName, QByteArray bytes, QDateTime modified = QDateTime::currentDateTime());

    QStringList memberNames() const;

    // Writes the archive as a new file (an existing file is never replaced): every member deflate
    // compressed, mode 644, its time, names as UTF-8. Throws DownloadError.
    void writeTo(const QString& path) const;

private:
    struct Member {
        QString name;
        QByteArray bytes;
        QDateTime modified;
    };
    QList<Member> members_;
    QSet<QString> names_;
};

// The member name rule of addMember without the de-duplication.
QString safeZipMemberName(const QString& entryName);

// The event handler of one file of a ZIP download (events of downloadObject into bytes): progress
// updates the transfer, done completes it and adds the bytes as a member, failed marks it.
void onZipDownloadEvent(TransferManager& manager, ZipDownloadArchive& archive, const RemoteEntry& entry,
                        const QString& fingerprint, const QByteArray& bytes, const TransferEvent& event);

// The failure handler of one file of a ZIP download: a cancellation ends the transfer with
// "Download cancelled"; anything else is logged and ends it with "Error: " + the error's text.
void onZipDownloadError(TransferManager& manager, const QString& fingerprint, const std::exception_ptr& error);

} // namespace tessary
