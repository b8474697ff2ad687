/*
 * Fetches the content of the text and document views from one of several sources: the offline
 * copy, a download into memory or the preview cache's file. An offline location is settled first
 * and starts no download. The two loaders differ in how they fail: the text loader turns most
 * failures into an error text, while the document loader catches nothing and reports a missing
 * document as an empty source.
 */
#include "browser/preview/PreviewLoaders.h"

#include "browser/preview/PreviewState.h"
#include "browser/preview/PreviewSeams.h"
#include "platform/Platform.h"
#include "transfers/DownloadErrors.h"
#include "transfers/DownloadReaders.h"
#include "transfers/OfflineFilesStore.h"

#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace tessary {

namespace {

const QString missingOfflineFile = QStringLiteral("Missing offline file");
const QString tooLargeForText = QStringLiteral("File is too large to preview as text.");

TextContent textError(QString text) { return TextContent{std::nullopt, std::move(text)}; }

TextContent readOfflineText(const std::optional<QString>& path)
{
    if (!path)
        return textError(missingOfflineFile);
    // A file that no longer exists has size 0 here, passes, and then fails in open(), whose
    // message is shown.
    if (QFileInfo(*path).size() > textPreviewByteLimit)
        return textError(tooLargeForText);
    QFile file(*path);
    if (!file.open(QIODevice::ReadOnly))
        return textError(file.errorString());
    // The extra byte tells a file of exactly 16777216 bytes, which is accepted, from a longer one.
    const QByteArray bytes = file.read(textPreviewByteLimit + 1);
    if (bytes.size() > textPreviewByteLimit)
        return textError(tooLargeForText); // it grew since the size was read
    return TextContent{decodePreviewText(bytes), {}};
}

} // namespace

QCoro::Task<TextContent> loadTextContent(RemoteEntry entry, bool offlineLocation, const OfflineFilesStore& offlineFiles,
                                         std::optional<StorageProfile> profile)
{
    if (offlineLocation)
        co_return readOfflineText(offlineFiles.offlineFileFor(entry));
    // An entry of unknown size passes this test; the limit given to the download then stops it.
    if (entry.fileSize && *entry.fileSize > textPreviewByteLimit)
        co_return textError(tooLargeForText);
    try {
        if (!profile)
            throw NoActiveProfileError();
        const QByteArray bytes = co_await downloadAndDecryptObject(entry, *profile, textPreviewByteLimit);
        co_return TextContent{decodePreviewText(bytes), {}};
    } catch (const DownloadTooLargeError&) {
        co_return textError(tooLargeForText);
    } catch (const std::logic_error&) {
        // Rethrown here because catch (...) below would turn it into an error text.
        throw;
    } catch (...) {
        co_return textError(downloadErrorText(std::current_exception()));
    }
}

QCoro::Task<DocumentSource> loadDocumentBytes(RemoteEntry entry, bool offlineLocation,
                                              const OfflineFilesStore& offlineFiles, PreviewState& previewState,
                                              std::optional<StorageProfile> profile)
{
    if (offlineLocation)
        co_return DocumentSource{offlineFiles.offlineFileFor(entry), {}};
    // The web keeps no files of its own, so its document stays in memory.
    if (!Platform::hasLocalAppFolders()) {
        // No handler surrounds this, so the error reaches whoever awaits the task.
        if (!profile)
            throw NoActiveProfileError();
        const std::optional<QByteArray> bytes = co_await previewState.downloadBytes(entry, *profile);
        // A download without a result becomes empty bytes, for which found() is false.
        co_return DocumentSource{std::nullopt, bytes.value_or(QByteArray())};
    }
    co_return DocumentSource{co_await downloadToPreviewCache(entry), {}};
}

} // namespace tessary
