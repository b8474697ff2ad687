/*
 * Walks a folder depth first, handing each entry to a callback before descending into it. Entries
 * are classified through their links, so a link to a folder is walked like a folder. The set of
 * canonical paths holds the folders from the start down to the current one, which is how a link
 * loop is noticed.
 */
#include "browser/uploads/LocalFolderWalk.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <sys/stat.h>

namespace tessary {

namespace {

// The kind of an entry that is neither a file nor a folder, read without following a link.
QString otherTypeName(const QFileInfo& info)
{
    // isDir and isFile look at a link's target, so a link arrives here when its target is missing
    // or is neither.
    if (info.isSymLink())
        return QStringLiteral("link");
    struct stat status {};
    if (::lstat(QFile::encodeName(info.absoluteFilePath()).constData(), &status) != 0)
        return QStringLiteral("notFound");
    if (S_ISFIFO(status.st_mode))
        return QStringLiteral("pipe");
    if (S_ISSOCK(status.st_mode))
        return QStringLiteral("socket");
    if (S_ISCHR(status.st_mode) || S_ISBLK(status.st_mode))
        return QStringLiteral("device");
    return QStringLiteral("unknown");
}

WalkedEntry walkedEntry(const QFileInfo& info, const QString& pathBelowFolder)
{
    WalkedEntry entry{info.filePath(), pathBelowFolder, LocalEntryKind::file, {}};
    if (info.isDir()) {
        entry.kind = LocalEntryKind::folder;
    } else if (!info.isFile()) {
        entry.kind = LocalEntryKind::other;
        entry.type = otherTypeName(info);
    }
    return entry;
}

class FolderWalk {
public:
    explicit FolderWalk(const std::function<void(const WalkedEntry&)>& visit) : visit_(visit) {}

    // Lists the folder (below the chosen one at prefix) with its canonical path on the way.
    void walk(const QString& folder, const QString& prefix)
    {
        const QString canonical = QFileInfo(folder).canonicalFilePath();
        if (ancestors_.contains(canonical))
            return;
        const QDir dir(folder);
        // Checked first because the listing of an unreadable folder would come back empty, just
        // like that of an empty folder.
        if (!dir.isReadable())
            throw LocalFolderListingError(("Cannot list the folder " + folder).toStdString());
        ancestors_.insert(canonical);
        const QFileInfoList entries =
            dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QFileInfo& info : entries) {
            // With prefix "a/" and an entry b.txt this gives "a/b.txt"; at the top the prefix is
            // empty.
            const QString below = prefix + info.fileName();
            visit_(walkedEntry(info, below));
            if (info.isDir())
                walk(info.filePath(), below + u'/');
        }
        // Taken out on the way back, so a second route to this folder is walked again and not
        // mistaken for a loop.
        ancestors_.remove(canonical);
    }

private:
    const std::function<void(const WalkedEntry&)>& visit_;
    QSet<QString> ancestors_;
};

} // namespace

void walkLocalFolder(const QString& folder, const std::function<void(const WalkedEntry&)>& visit)
{
    FolderWalk(visit).walk(folder, QString());
}

} // namespace tessary
