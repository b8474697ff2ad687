#pragma once

#include <QDateTime>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>
#include <sys/stat.h>
#include <sys/types.h>

namespace tessary {

// Linux keeps nanoseconds; what is stored and compared is milliseconds (cut, not rounded, as Qt's
// own file times are, so the recorders' times and the walk's agree). In UTC.
QDateTime localModificationTime(const struct stat& status);

// The modification time of the regular file at path (links followed) in UTC, cut to milliseconds
// as the local tree gives it; none when nothing, or no regular file, is there now.
std::optional<QDateTime> localFileTime(const QString& path);

// Which folder a path names: its device and inode. A folder removed or a drive unmounted under a
// mount point gives another one (or none).
struct LocalFolderId {
    dev_t device = 0;
    ino_t inode = 0;
    bool operator==(const LocalFolderId&) const = default;
};
std::optional<LocalFolderId> localFolderId(const QString& path);

// The MD5 of the file's whole content as 32 lower-case hex digits, read on a worker thread.
// Throws LocalTreeError when the file cannot be read.
QCoro::Task<QString> fileMd5Hex(QString path);

} // namespace tessary
