/*
 * Gives a download all-or-nothing output: bytes collect in a randomly named file beside the
 * target, and a rename puts them in place. The constructor claims the name, write() appends, and
 * commit() flushes, checks the guard and renames, in that order. The committed flag tells the
 * destructor whether the temporary file is still there to remove. Since a killed process runs no
 * destructor, removeLeftovers() finds such files again by the same naming scheme that created
 * them.
 */
#include "transfers/DownloadTempFile.h"

#include "platform/Logger.h"
#include "transfers/DownloadErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QRandomGenerator>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace tessary {

namespace {

// Shared by the generator and by isOne(): after a change, leftovers with names of the old length
// are no longer recognised.
constexpr int randomLength = 8;

QString randomName()
{
    static const QString alphabet = QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890");
    QString name;
    for (int i = 0; i < randomLength; ++i)
        name.append(alphabet.at(QRandomGenerator::global()->bounded(int(alphabet.size()))));
    return name;
}

// The temporary names of a target: "." + base + "." + the random part + "." + ext.
struct TempNames {
    QString folder;
    QString prefix;
    QString suffix;

    explicit TempNames(const QString& target)
    {
        const QFileInfo info(target);
        const QString name = info.fileName();
        // Only the last dot splits the name, and a leading dot does not count. "a.tar.gz" gives
        // the prefix ".a.tar." and the suffix ".gz"; ".env" has no extension and gives "..env."
        // and ".".
        const qsizetype dot = name.lastIndexOf(u'.');
        folder = info.path();
        prefix = u'.' + (dot > 0 ? name.left(dot) : name) + u'.';
        suffix = u'.' + (dot > 0 ? name.mid(dot + 1) : QString());
    }

    QString path(const QString& random) const { return folder + u'/' + prefix + random + suffix; }
    bool isOne(const QString& fileName) const
    {
        static const QRegularExpression randomPart(QStringLiteral("^[A-Za-z0-9]{%1}$").arg(randomLength));
        // The exact length keeps prefix and suffix from overlapping and leaves just the random
        // part between them. For "b.txt" it is 3 + 8 + 4 = 15, so ".b.AbCdEfGh.txt" matches and
        // ".b.backup.old.txt", with 17, does not.
        return fileName.size() == prefix.size() + randomLength + suffix.size() && fileName.startsWith(prefix) &&
               fileName.endsWith(suffix) && randomPart.match(fileName.mid(prefix.size(), randomLength)).hasMatch();
    }
};

QString tempPathFor(const QString& target)
{
    return TempNames(target).path(randomName());
}

// NewOnly: created by this call or not at all, so no other file is ever truncated. The mode is
// set at creation, so no byte is ever readable by others; the rename keeps it.
bool openNew(QFile& file, DownloadedFileAccess access)
{
    const QIODevice::OpenMode mode = QIODevice::WriteOnly | QIODevice::NewOnly;
    if (access == DownloadedFileAccess::ownerOnly)
        return file.open(mode, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return file.open(mode);
}

} // namespace

TargetGuard TargetGuard::of(const QString& targetPath)
{
    // A missing file gives an empty time, which equals only another empty one. A target that
    // appears or vanishes during the download therefore counts as changed, just like an edited
    // one.
    const QFileInfo info(targetPath);
    if (!info.exists())
        return {};
    return {info.lastModified().toMSecsSinceEpoch()};
}

DownloadTempFile::DownloadTempFile(QString targetPath, DownloadedFileAccess access, std::optional<TargetGuard> guard)
    : target_(std::move(targetPath)), guard_(guard)
{
    // NewOnly makes a name clash show up as a failed open, so another random name is worth trying
    // only when the candidate exists.
    for (int attempt = 0; attempt < tries; ++attempt) {
        const QString candidate = tempPathFor(target_);
        file_.setFileName(candidate);
        if (openNew(file_, access)) {
            instanceLogger().info("Opening tmp file for write: " + candidate);
            path_ = candidate;
            return;
        }
        if (!QFileInfo::exists(candidate))
            break; // the folder itself refuses
        instanceLogger().warning("Tmp file already exists: " + candidate);
    }
    file_.setFileName(QString());
    throw DownloadError(QStringLiteral("Failed to open tmp file for write"));
}

void DownloadTempFile::removeLeftovers(const QString& targetPath)
{
    const TempNames names(targetPath);
    const QDir folder(names.folder);
    // Hidden has to be asked for: the temporary names start with a dot, and QDir leaves hidden
    // files out of a listing otherwise.
    for (const QString& fileName : folder.entryList(QDir::Files | QDir::Hidden))
        if (names.isOne(fileName) && QFile::remove(folder.filePath(fileName)))
            instanceLogger().info("Removed a temporary file an interrupted download left: " + folder.filePath(fileName));
}

DownloadTempFile::~DownloadTempFile()
{
    // After a commit the file lives on under the target's name, so there is nothing left to
    // remove.
    if (committed_ || path_.isEmpty())
        return;
    file_.close();
    QFile::remove(path_);
}

void DownloadTempFile::write(QByteArrayView bytes)
{
    if (bytes.isEmpty())
        return;
    // A short write counts as a failure as well as the -1 of an error, since the file would lack
    // bytes.
    if (file_.write(bytes.data(), bytes.size()) != bytes.size())
        throw DownloadError("Failed to write " + path_ + ": " + file_.errorString());
}

void DownloadTempFile::commit()
{
    // QFile buffers its writes, so a full disk may show only here. Renaming without this check
    // could put a truncated file over the target.
    if (!file_.flush())
        throw DownloadError("Failed to write " + path_ + ": " + file_.errorString());
    file_.close();
    // Checked last before the rename to keep the time for an unseen edit short. With a guard of
    // 1000 ms and a target now at 2500 ms this throws, committed_ stays false and the destructor
    // removes the temporary file.
    if (guard_ && TargetGuard::of(target_) != *guard_)
        throw DownloadError("Local file changed during the download: " + target_);
    // rename(2) replaces the target atomically: it holds either its old bytes or all new ones.
    if (std::rename(QFile::encodeName(path_).constData(), QFile::encodeName(target_).constData()) != 0)
        throw DownloadError("Failed to move the download to " + target_ + ": " + QString::fromLocal8Bit(std::strerror(errno)));
    committed_ = true;
}

} // namespace tessary
