#pragma once

#include <QByteArrayView>
#include <QFile>
#include <QString>

namespace tessary {

// The file a download writes into: created new beside its target, named "." + base + "." + 8
// random characters + "." + ext (a dot file, which the folder-sync watcher ignores), and renamed
// over the target only by commit(). Until then the target is untouched; a temporary file that was
// not committed is removed when this object goes.
class DownloadTempFile {
public:
    static constexpr int tries = 10;

    // Throws DownloadError "Failed to open tmp file for write" when 10 random names are taken or
    // the folder cannot be written.
    explicit DownloadTempFile(QString targetPath);
    ~DownloadTempFile();
    DownloadTempFile(const DownloadTempFile&) = delete;
    DownloadTempFile& operator=(const DownloadTempFile&) = delete;

    const QString& path() const { return path_; }
    const QString& targetPath() const { return target_; }

    // Throws DownloadError when the disk refuses the bytes.
    void write(QByteArrayView bytes);
    // Closes the file and renames it over the target in one step.
    void commit();

private:
    QString target_;
    QString path_;
    QFile file_;
    bool committed_ = false;
};

} // namespace tessary
