#pragma once

#include <QByteArrayView>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <optional>

namespace tessary {

// Who may read the file a download writes.
enum class DownloadedFileAccess {
    // A file the user asked for in a folder of their own (Downloads, a sync folder): the usual
    // mode the umask gives.
    usual,
    // A decrypted copy in the app's own folders (an offline copy, the document cache): the
    // user's alone (0600) from its first byte.
    ownerOnly,
};

// What the target must still be when the download replaces it: its modification time in
// milliseconds, or none when it must still not exist.
struct TargetGuard {
    std::optional<qint64> modifiedMs;

    // The target as it is now.
    static TargetGuard of(const QString& targetPath);
    bool operator==(const TargetGuard&) const = default;
};

// The file a download writes into: created new beside its target, named "." + base + "." + 8
// random characters + "." + ext (a dot file, which the folder-sync watcher ignores), and renamed
// over the target only by commit(). Until then the target is untouched; a temporary file that was
// not committed is removed when this object goes.
class DownloadTempFile {
public:
    static constexpr int tries = 10;

    // Throws DownloadError "Failed to open tmp file for write" when 10 random names are taken or
    // the folder cannot be written. With a guard, commit() replaces the target only while it is
    // as the guard says.
    DownloadTempFile(QString targetPath, DownloadedFileAccess access, std::optional<TargetGuard> guard = std::nullopt);
    ~DownloadTempFile();
    DownloadTempFile(const DownloadTempFile&) = delete;
    DownloadTempFile& operator=(const DownloadTempFile&) = delete;

    const QString& path() const { return path_; }
    const QString& targetPath() const { return target_; }

    // Removes the temporary files of targetPath that a process killed while downloading left
    // behind (this class's names for that target, nothing else). Only for a target no download
    // writes now.
    static void removeLeftovers(const QString& targetPath);

    // Throws DownloadError when the disk refuses the bytes.
    void write(QByteArrayView bytes);
    // Closes the file and renames it over the target in one step. Throws DownloadError "Local file
    // changed during the download: " + target when the guard no longer holds (the temporary file
    // is then removed and the target left as it is).
    void commit();

private:
    QString target_;
    std::optional<TargetGuard> guard_;
    QString path_;
    QFile file_;
    bool committed_ = false;
};

} // namespace tessary
