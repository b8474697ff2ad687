/*
 * Keeps track of which download the progress card shows and turns byte counts into its percent and
 * text. The shown object sits in one process-wide weak pointer: a new one takes the place and
 * remembers its predecessor, and its destructor puts that back, so nested downloads behave like a
 * stack. DownloadProgressCardSource tells QML when the shown object changes, while new byte counts
 * are signalled by the object itself.
 */
#include "browser/preview/DownloadProgress.h"

#include "browser/listing/FileTypeIcon.h"
#include "core/ByteSize.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "storage/S3Transport.h"

namespace tessary {

namespace {

QPointer<DownloadProgress>& shownProgress()
{
    static QPointer<DownloadProgress> progress;
    return progress;
}

} // namespace

std::optional<DownloadProgressLine> downloadProgressLine(const RemoteEntry& entry, qint64 loaded)
{
    if (!entry.fileSize || *entry.fileSize <= 0) {
        instanceLogger().warning(QStringLiteral("File size is null or zero (size: ")
                                 + (entry.fileSize ? QString::number(*entry.fileSize) : QStringLiteral("null"))
                                 + QStringLiteral("): ") + entry.id);
        return std::nullopt;
    }
    const qint64 size = *entry.fileSize;
    // Multiplying first keeps the share in integer division: 512 of 2048 bytes is 51200 / 2048 =
    // 25. It rounds down, so 2047 of 2048 is still 99.
    const int percent = int(loaded * 100 / size);
    return DownloadProgressLine{percent, translate(QStringLiteral(":current of :total (:percentage%) loaded"),
                                                   {{QStringLiteral("current"), formatByteSize(loaded)},
                                                    {QStringLiteral("total"), formatByteSize(size)},
                                                    {QStringLiteral("percentage"), QString::number(percent)}})};
}

DownloadProgress::DownloadProgress(RemoteEntry entry, std::shared_ptr<S3CancelToken> cancelToken)
    : entry_(std::move(entry)), cancelToken_(std::move(cancelToken)), previous_(shownProgress())
{
    // Set before progressChanged goes out, so the card finds the line at 0 percent on its first
    // read.
    line_ = downloadProgressLine(entry_, 0);
    shownProgress() = this;
    Q_EMIT DownloadProgressCardSource::instance().progressChanged();
}

DownloadProgress::~DownloadProgress()
{
    // An object destroyed while a newer one shows must leave that one in place. previous_ is null
    // if the earlier object has gone meanwhile, and the card then has nothing to show.
    if (shownProgress() == this) {
        shownProgress() = previous_;
        Q_EMIT DownloadProgressCardSource::instance().progressChanged();
    }
}

QUrl DownloadProgress::cardSource() { return QUrl(QStringLiteral("qrc:/qml/browser/DownloadProgressCard.qml")); }

DownloadProgress* DownloadProgress::shown() { return shownProgress(); }

void DownloadProgress::setLoaded(qint64 bytes)
{
    // Without a size the warning was logged once, when the card was made.
    if (!line_)
        return;
    line_ = downloadProgressLine(entry_, bytes);
    Q_EMIT changed();
}

void DownloadProgress::cancel()
{
    // This only fires the token; the object and its line stay until the owner destroys them.
    if (cancelToken_)
        cancelToken_->cancel();
}

QUrl DownloadProgress::iconSource() const { return fileTypeIcon(entry_.type, std::nullopt, iconDimension()).source(); }

DownloadProgressCardSource& DownloadProgressCardSource::instance()
{
    static DownloadProgressCardSource source;
    return source;
}

} // namespace tessary
