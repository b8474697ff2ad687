/*
 * Serves a folder tree as a media gallery from an in-memory index of its images and videos. A scan
 * walks the tree, classifies and sorts the files; album, count and page requests then filter that
 * index, while file requests turn an indexed id back into a path under the root. The index is
 * replaced whole under the mutex and imagePath() reads it under the same lock; the other readers
 * take no lock, so they must share the thread that rescans. Thumbnails are decoded on a worker.
 */
#include "platform/PicturesFolderGallery.h"

#include <QBuffer>
#include <QtConcurrent/QtConcurrentRun>
#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>
#include <QMimeDatabase>
#include <QStandardPaths>
#include <algorithm>

namespace tessary {

namespace {

// Matching by extension opens no file, which keeps scans quick, and a misnamed file gets the kind
// its name suggests. Audio ends as other and so stays out of the index.
MediaAssetKind kindOfFile(const QString& fileName)
{
    static const QMimeDatabase mimeTypes;
    const QString name = mimeTypes.mimeTypeForFile(fileName, QMimeDatabase::MatchExtension).name();
    if (name.startsWith(QLatin1String("image/")))
        return MediaAssetKind::image;
    if (name.startsWith(QLatin1String("video/")))
        return MediaAssetKind::video;
    return MediaAssetKind::other;
}

QDateTime creationTime(const QFileInfo& file)
{
    // Not every file system records a birth time; the last modification then stands in for it.
    const QDateTime born = file.birthTime();
    return (born.isValid() ? born : file.lastModified()).toUTC();
}

// The album a relative path belongs to besides the whole gallery: its first folder, if any.
QString folderAlbumOf(const QString& assetId)
{
    // The slash stays in the id: "Trips/2023/a.jpg" gives "Trips/", and "a.jpg" gives nothing. It
    // also keeps the prefix test in albumAssets() exact, as "Trips/" does not match
    // "Trips2/b.jpg".
    const qsizetype slash = assetId.indexOf(u'/');
    return slash < 0 ? QString() : assetId.left(slash + 1);
}

} // namespace

PicturesFolderGallery::PicturesFolderGallery(QString root)
    : root_(root.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::PicturesLocation) : std::move(root))
{
}

void PicturesFolderGallery::rescan()
{
    // The slow walk happens before the lock is taken, so a worker in imagePath() waits only for
    // the swap.
    Index fresh = scan();
    const QMutexLocker lock(&mutex_);
    index_ = std::move(fresh);
}

PicturesFolderGallery::Index PicturesFolderGallery::scan() const
{
    Index index;
    // An empty root has to be caught first, because QDir takes an empty path for the current
    // directory.
    if (!root_.isEmpty() && QDir(root_).exists())
        addFolder(QString(), index);
    std::sort(index.assets.begin(), index.assets.end(), [](const MediaAsset& a, const MediaAsset& b) {
        // The id breaks ties, so files with equal times keep one order from scan to scan and pages
        // do not shuffle.
        return a.createdAt != b.createdAt ? a.createdAt > b.createdAt : a.id < b.id;
    });
    std::sort(index.folderAlbums.begin(), index.folderAlbums.end());
    return index;
}

// Walked by hand: QDirIterator descends into dot-folders whatever its filters say. Links are
// left out altogether, so a link to a folder is never walked.
void PicturesFolderGallery::addFolder(const QString& relative, Index& index) const
{
    const QDir folder(relative.isEmpty() ? root_ : root_ + u'/' + relative);
    const QFileInfoList entries = folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden
                                                       | QDir::NoSymLinks);
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().startsWith(u'.'))
            continue;
        const QString id = relative.isEmpty() ? entry.fileName() : relative + u'/' + entry.fileName();
        if (entry.isDir()) {
            addFolder(id, index);
            continue;
        }
        const MediaAssetKind kind = kindOfFile(entry.fileName());
        if (kind == MediaAssetKind::other)
            continue;
        index.assets.append(MediaAsset{id, kind, creationTime(entry), entry.fileName(), false});
        // Only the first folder counts, however deep the file lies, and a folder without images or
        // videos never becomes an album.
        const QString album = folderAlbumOf(id);
        if (!album.isEmpty() && !index.folderAlbums.contains(album))
            index.folderAlbums.append(album);
    }
}

// The reference is to the live index, whose contents the next rescan() replaces: do not hold it,
// or an element of it, across one.
const PicturesFolderGallery::Index& PicturesFolderGallery::index()
{
    if (!index_)
        rescan();
    return *index_;
}

QString PicturesFolderGallery::imagePath(const QString& assetId)
{
    const QMutexLocker lock(&mutex_);
    // The index is not built here, because rescan() would lock the same non-recursive mutex and
    // deadlock. Until the first scan every id therefore gives an empty path.
    if (!index_)
        return {};
    const bool indexed = std::any_of(index_->assets.cbegin(), index_->assets.cend(), [&](const MediaAsset& asset) {
        return asset.id == assetId && asset.kind == MediaAssetKind::image;
    });
    return indexed ? QDir(root_).filePath(assetId) : QString();
}

QImage PicturesFolderGallery::renderThumbnail(const QString& path, QSize size)
{
    QImageReader reader(path);
    reader.setAutoTransform(true);
    const QImage image = reader.read();
    // An invalid size, such as a default QSize, means no scaling. Otherwise the picture grows or
    // shrinks to fit the box: 4000x3000 in 200x200 becomes 200x150.
    if (image.isNull() || !size.isValid())
        return image;
    return image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
}

std::optional<QByteArray> PicturesFolderGallery::jpegThumbnail(const QString& path, QSize size, int quality)
{
    const QImage image = renderThumbnail(path, size);
    if (image.isNull())
        return std::nullopt;
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    writer.setQuality(quality);
    if (!writer.write(image))
        return std::nullopt;
    return jpeg;
}

MediaAlbum PicturesFolderGallery::checkedAlbum(const QString& albumId)
{
    // Folder ids end in a slash, so none can equal this one. When the root is missing, the id
    // falls through to the check below and throws as an unavailable album.
    if (albumId == allAlbumId && QDir(root_).exists())
        return MediaAlbum{allAlbumId, allAlbumName, true};
    if (!index().folderAlbums.contains(albumId))
        throw MediaAlbumUnavailableError(albumId);
    return MediaAlbum{albumId, albumId.chopped(1), false};
}

QList<MediaAsset> PicturesFolderGallery::albumAssets(const QString& albumId, const MediaFilter& filter)
{
    // Checked before filtering, so an unknown album throws while a known one with no admitted
    // asset gives an empty list. Matches keep the order of the index, which paging relies on.
    const MediaAlbum album = checkedAlbum(albumId);
    QList<MediaAsset> found;
    for (const MediaAsset& asset : index().assets) {
        if ((album.isAll || asset.id.startsWith(albumId)) && filter.admits(asset))
            found.append(asset);
    }
    return found;
}

std::optional<MediaAsset> PicturesFolderGallery::indexedAsset(const QString& assetId)
{
    for (const MediaAsset& asset : index().assets) {
        if (asset.id == assetId)
            return asset;
    }
    return std::nullopt;
}

QCoro::Task<MediaAccess> PicturesFolderGallery::requestAccess()
{
    co_return MediaAccess::authorized;
}

QCoro::Task<> PicturesFolderGallery::clearFileCache()
{
    // Origin files are the user's own files, never copies: there is nothing to clear.
    co_return;
}

// The filter is ignored: an album is listed even when the bounds would admit none of its assets.
QCoro::Task<QList<MediaAlbum>> PicturesFolderGallery::albums(MediaFilter)
{
    QList<MediaAlbum> found;
    // A missing folder yields no albums at all, not an empty whole gallery.
    if (!QDir(root_).exists())
        co_return found;
    found.append(MediaAlbum{allAlbumId, allAlbumName, true});
    for (const QString& id : index().folderAlbums)
        found.append(MediaAlbum{id, id.chopped(1), false});
    co_return found;
}

QCoro::Task<MediaAlbum> PicturesFolderGallery::album(QString albumId, MediaFilter)
{
    co_return checkedAlbum(albumId);
}

QCoro::Task<int> PicturesFolderGallery::assetCount(QString albumId, MediaFilter filter)
{
    co_return int(albumAssets(albumId, filter).size());
}

QCoro::Task<QList<MediaAsset>> PicturesFolderGallery::assets(QString albumId, int start, int end, MediaFilter filter)
{
    const QList<MediaAsset> all = albumAssets(albumId, filter);
    // Out-of-range positions shrink to what exists. With 10 assets, [8, 20) gives the last two and
    // [20, 30) gives none; using from as the lower limit for to makes an end before the start an
    // empty page rather than a negative length.
    const qsizetype from = std::clamp<qsizetype>(start, 0, all.size());
    const qsizetype to = std::clamp<qsizetype>(end, from, all.size());
    co_return all.mid(from, to - from);
}

QCoro::Task<std::optional<MediaAsset>> PicturesFolderGallery::asset(QString assetId)
{
    co_return indexedAsset(assetId);
}

QCoro::Task<std::optional<QString>> PicturesFolderGallery::originFile(QString assetId)
{
    // An id that is not indexed is refused before it is joined to the root, so text with ".." in
    // it leads nowhere.
    if (!indexedAsset(assetId))
        co_return std::nullopt;
    const QString path = QDir(root_).filePath(assetId);
    // The index may be older than the disk, so a file deleted since the last scan is caught here.
    co_return QFileInfo::exists(path) ? std::optional<QString>(path) : std::nullopt;
}

QCoro::Task<std::optional<QString>> PicturesFolderGallery::mediaUrl(QString assetId)
{
    const std::optional<MediaAsset> found = indexedAsset(assetId);
    if (!found || found->kind != MediaAssetKind::video)
        co_return std::nullopt;
    co_return QStringLiteral("file://") + QDir(root_).filePath(assetId);
}

QCoro::Task<std::optional<QByteArray>> PicturesFolderGallery::thumbnail(QString assetId, int width, int height,
                                                                         int quality)
{
    // Without a frame grabber, videos have no picture here.
    index();
    // Relies on the index() call just before it, as imagePath() finds nothing until a scan has
    // run. Videos and unknown ids come back empty as well.
    const QString path = imagePath(assetId);
    if (path.isEmpty())
        co_return std::nullopt;
    // Decoding a camera picture takes long enough to stall the screens: it runs on a worker.
    // The future is a named local: g++ 12 mishandles a temporary awaited in a coroutine.
    QFuture<std::optional<QByteArray>> rendered =
        QtConcurrent::run([path, size = QSize(width, height), quality] { return jpegThumbnail(path, size, quality); });
    co_return co_await rendered;
}

} // namespace tessary
