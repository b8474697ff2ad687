#pragma once

#include "browser/preview/PreviewText.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class OfflineFilesStore;
class PreviewState;

// The largest text the text preview loads: a larger one would sit whole in memory and in the
// text view.
inline constexpr qint64 textPreviewByteLimit = 16 * 1024 * 1024;

// What the text preview shows: the text, or the error text of the not-available view.
struct TextContent {
    std::optional<PreviewText> text;
    QString errorText;
};

// The text view's content. In an offline location the offline copy ("Missing offline file"
// without one); elsewhere the object, downloaded and decrypted with `profile` (the location's:
// a received share's own profile). Neither is read past textPreviewByteLimit: a larger listed
// size is refused before any request, a larger copy before it is read, and a download is stopped
// once it passes the limit ("File is too large to preview as text."). A failure's text (secrets
// masked) becomes the error text; a programming error (std::logic_error) propagates.
QCoro::Task<TextContent> loadTextContent(RemoteEntry entry, bool offlineLocation, const OfflineFilesStore& offlineFiles,
                                         std::optional<StorageProfile> profile);

// Where a document view opens its document from.
struct DocumentSource {
    std::optional<QString> path; // a local file
    QByteArray bytes;            // else these bytes (the web's download), when not empty
    bool found() const { return path || !bytes.isEmpty(); }
};

// The PDF view's document: in an offline location the offline copy; on the web the bytes of
// PreviewState::downloadBytes; elsewhere the preview cache's file (downloadToPreviewCache).
// Nothing found when there is no copy or the download failed (its feedback is its own).
QCoro::Task<DocumentSource> loadDocumentBytes(RemoteEntry entry, bool offlineLocation,
                                              const OfflineFilesStore& offlineFiles, PreviewState& previewState,
                                              std::optional<StorageProfile> profile);

} // namespace tessary
