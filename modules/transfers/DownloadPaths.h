#pragma once

#include "transfers/RemoteEntry.h"
#include "transfers/TransferRecords.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessary {

// Object keys and names come from the bucket, which anyone with write access to it controls: they
// become local paths only through these checks, so that no download lands outside its folder.

// A single file name from a remote name: its last component ("/" and "\" both separate), refused
// (UnsafeLocalPathError) when that is empty, "." or "..", or holds a NUL.
QString safeLocalFileName(const QString& name);

// folder + "/" + a "/"-separated relative path (a key below a synced prefix). Refused when the
// path is empty or absolute, or a segment is empty, ".", "..", or holds "\" or a NUL.
QString safeLocalPath(const QString& folder, const QString& relativePath);

// Where an entry downloaded into folder goes: folder + "/" + the safe name of the entry's name
// (else of its key).
QString localDownloadPath(const QString& folder, const RemoteEntry& entry);

// Refuses a local path that is empty or climbs with a ".." segment (a caller that joined an
// unchecked key).
void requireSafeLocalPath(const QString& localPath);

// A file a download of an entry may have written, and the kind of download that writes there: a
// download restored after a restart is found again by the one whose hex SHA-256 is its fingerprint.
struct DownloadPlace {
    QString path;
    FileTransferType type = FileTransferType::download;
};

// How many names a download that must not overwrite tries: the name and 99 numbered ones.
constexpr int downloadNameCandidates = 100;

// Where a user's download of the entry into folder goes: localDownloadPath and the 99 numbered
// names that downloadFile tries when it is taken, in that order.
QList<DownloadPlace> downloadFolderPlaces(const QString& folder, const RemoteEntry& entry);

// The device folder user downloads go to: "/storage/emulated/0/Download" on Android, the app's
// documents folder on iOS, the user's downloads folder on desktops; none on the web, and none when
// the desktop names no downloads folder.
std::optional<QString> deviceDownloadFolder();

// Candidate i (1 to 99) of a name that is taken: base + " (" + i + ")." + ext, where ext is the
// extension of name without its leading dots and base the name without it ("report (1).pdf",
// "Makefile (1)."). Candidate 0 is the name itself.
QString nameCandidate(const QString& name, int i);

} // namespace tessary
