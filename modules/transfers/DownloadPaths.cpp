/*
 * Turns remote names and keys into local paths, and produces the numbered alternatives for a name
 * that is taken. Names are reduced to their last component, while relative paths are kept whole or
 * refused, so folder structure survives only through safeLocalPath. The checks work on text alone
 * and do not touch the disk.
 */
#include "transfers/DownloadPaths.h"

#include "platform/Platform.h"
#include "transfers/DownloadErrors.h"

#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

namespace tessary {

namespace {

// The extension as the download names see it: after the last dot of the name, unless that dot is
// the name's first character (".bashrc" has none).
qsizetype extensionDot(const QString& name)
{
    const qsizetype dot = name.lastIndexOf(u'.');
    // Rejects both -1, no dot at all, and 0, a leading dot. "archive.tar.gz" gives 11, so only
    // ".gz" counts as the extension.
    return dot > 0 ? dot : -1;
}

} // namespace

QString safeLocalFileName(const QString& name)
{
    QString normalised = name;
    normalised.replace(u'\\', u'/');
    // "a\..\b.txt" yields "b.txt", while "photos/" yields an empty component and is refused below.
    const QString last = normalised.section(u'/', -1);
    if (last.isEmpty() || last == QLatin1String(".") || last == QLatin1String("..") || last.contains(QChar(0)))
        throw UnsafeLocalPathError("The remote name cannot be used as a local file name: " + name);
    return last;
}

QString safeLocalPath(const QString& folder, const QString& relativePath)
{
    if (relativePath.isEmpty() || relativePath.startsWith(u'/'))
        throw UnsafeLocalPathError("The remote path cannot be used as a local path: " + relativePath);
    // The split keeps empty parts, so "a//b" and "a/" are refused too. A backslash is refused, not
    // converted, because Windows would read it as a separator.
    for (const QString& segment : relativePath.split(u'/')) {
        if (segment.isEmpty() || segment == QLatin1String(".") || segment == QLatin1String("..")
            || segment.contains(u'\\') || segment.contains(QChar(0)))
            throw UnsafeLocalPathError("The remote path cannot be used as a local path: " + relativePath);
    }
    return QDir::cleanPath(folder) + u'/' + relativePath;
}

QString localDownloadPath(const QString& folder, const RemoteEntry& entry)
{
    return QDir::cleanPath(folder) + u'/' + safeLocalFileName(entry.name.value_or(entry.id));
}

void requireSafeLocalPath(const QString& localPath)
{
    QString normalised = localPath;
    normalised.replace(u'\\', u'/');
    // Compares whole segments: "a/../b" and "a\..\b" are refused, but "a..b" passes.
    if (localPath.isEmpty() || normalised.split(u'/').contains(QStringLiteral("..")) || localPath.contains(QChar(0)))
        throw UnsafeLocalPathError("The local path is not safe to write: " + localPath);
}

QString nameCandidate(const QString& name, int i)
{
    if (i == 0)
        return name;
    const qsizetype dot = extensionDot(name);
    QString ext = dot < 0 ? QString() : name.mid(dot);
    // The dot comes back from the format string below, even without an extension: ".bashrc" with i
    // = 2 becomes ".bashrc (2).".
    while (ext.startsWith(u'.'))
        ext.remove(0, 1);
    const QString base = dot < 0 ? name : name.left(dot);
    return base + QStringLiteral(" (%1).").arg(i) + ext;
}

// Must build the same strings as downloadFile's search for a free name, because a fingerprint is
// the hash of the path text; one differing character would keep a restored download from being
// matched.
QList<DownloadPlace> downloadFolderPlaces(const QString& folder, const RemoteEntry& entry)
{
    const QString name = safeLocalFileName(entry.name.value_or(entry.id));
    QList<DownloadPlace> places;
    for (int i = 0; i < downloadNameCandidates; ++i)
        places.append({QDir::cleanPath(folder) + u'/' + nameCandidate(name, i), FileTransferType::download});
    return places;
}

std::optional<QString> deviceDownloadFolder()
{
    QString folder;
    switch (Platform::current()) {
    case PlatformKind::Android: return QStringLiteral("/storage/emulated/0/Download");
    case PlatformKind::IOS: folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation); break;
    case PlatformKind::Web: return std::nullopt;
    default: folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation); break;
    }
    // Qt returns an empty string when it cannot determine the location.
    if (folder.isEmpty())
        return std::nullopt;
    return folder;
}

} // namespace tessary
