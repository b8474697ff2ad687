#pragma once

#include "transfers/RemoteEntry.h"

#include <QString>
#include <QUrl>
#include <QVariantMap>

namespace tessary {

// The views the file preview screen shows an entry in. Each is a QML item under
// qrc:/qml/browser/preview/ named as previewViewName says; it receives `entry`
// (previewEntryValue) and, the unavailable view only, `message`.
enum class PreviewView {
    textPreview,
    mobilePlayerPreview,
    desktopPlayerPreview,
    webPlayerPreview,
    imagePreview,
    pdfPreview,
    previewUnavailableView,
};

// The view for an entry, first match: the forced text view; audio and video in the platform's
// player; images; PDFs (on every platform: where the tap refuses them, the preview action and
// paging still reach the view); text; anything else, folders too, the unavailable view.
PreviewView previewViewFor(const RemoteEntry& entry, bool forceText);

// "TextPreview", "PdfPreview", "PreviewUnavailableView"...
QString previewViewName(PreviewView view);

// The QML of the view; a view whose QML is not in this build yet shows as the unavailable view,
// so every entry reaches a screen that says what it can.
QUrl previewViewSource(PreviewView view);

// Whether the file preview has a view of its own for the entry: text, images, video and audio
// everywhere, PDFs where the platform draws them. A tap opens only these; the entry menu offers
// the others a preview as text.
bool isPreviewable(const RemoteEntry& entry);

// What a view is handed of its entry: "id", "name", "type", "fileSize" (null when unknown) and
// its small file-type icon ("iconSource", "iconDimension").
// The view's C++ side reads the whole entry from PreviewState, which the screen sets first.
QVariantMap previewEntryValue(const RemoteEntry& entry);

// The location of the route "filePreview" for an entry id: the id as URL-safe Base64 of its
// UTF-8 bytes, so any key is one path segment, and "forceTextPreview=1" when asked.
QString filePreviewLocation(const QString& id, bool forceText = false);

} // namespace tessary
