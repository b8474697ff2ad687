/*
 * Turns a remote entry into what the preview screen needs: the route to it, the view to show and
 * the values that view receives. The entry's type string decides the view, with the platform
 * choosing among the media players; the view's name then gives the path of its QML resource. The
 * functions keep no state, so they can be called in any order.
 */
#include "browser/preview/PreviewDispatch.h"

#include "browser/listing/FileTypeIcon.h"
#include "core/RouteTable.h"
#include "platform/Platform.h"

#include <QFile>

namespace tessary {

namespace {

bool isMedia(const QString& type)
{
    return type == QLatin1String("video") || type == QLatin1String("audio");
}

PreviewView mediaPlayerView()
{
    if (Platform::playsMediaThroughMpv())
        return PreviewView::desktopPlayerPreview;
    if (Platform::playsMediaInPhonePlayer())
        return PreviewView::mobilePlayerPreview;
    return PreviewView::webPlayerPreview;
}

} // namespace

PreviewView previewViewFor(const RemoteEntry& entry, bool forceText)
{
    // Tested before the type, so a video or even a folder asked for as text gets the text view.
    if (forceText)
        return PreviewView::textPreview;
    if (isMedia(entry.type))
        return mediaPlayerView();
    if (entry.type == QLatin1String("image"))
        return PreviewView::imagePreview;
    if (entry.type == QLatin1String("pdf"))
        return PreviewView::pdfPreview;
    if (entry.type == QLatin1String("text"))
        return PreviewView::textPreview;
    // Office documents and everything else, folders included.
    return PreviewView::previewUnavailableView;
}

QString previewViewName(PreviewView view)
{
    switch (view) {
    case PreviewView::textPreview: return QStringLiteral("TextPreview");
    case PreviewView::mobilePlayerPreview: return QStringLiteral("MobilePlayerPreview");
    case PreviewView::desktopPlayerPreview: return QStringLiteral("DesktopPlayerPreview");
    case PreviewView::webPlayerPreview: return QStringLiteral("WebPlayerPreview");
    case PreviewView::imagePreview: return QStringLiteral("ImagePreview");
    case PreviewView::pdfPreview: return QStringLiteral("PdfPreview");
    case PreviewView::previewUnavailableView: return QStringLiteral("PreviewUnavailableView");
    }
    // Reached only by a value outside the enum, as the switch covers each enumerator.
    return QStringLiteral("PreviewUnavailableView");
}

QUrl previewViewSource(PreviewView view)
{
    const QString path = QStringLiteral("/qml/browser/preview/%1.qml").arg(previewViewName(view));
    // QFile wants the resource as ":/qml/..." and QUrl as "qrc:/qml/...", hence one path with two
    // prefixes. PreviewUnavailableView.qml itself has to be among the resources, because the
    // fallback ends there.
    if (!QFile::exists(QLatin1Char(':') + path))
        return previewViewSource(PreviewView::previewUnavailableView);
    return QUrl(QStringLiteral("qrc:") + path);
}

bool isPreviewable(const RemoteEntry& entry)
{
    const QString& type = entry.type;
    if (type == QLatin1String("text") || type == QLatin1String("image") || isMedia(type))
        return true;
    // Narrower than previewViewFor, which gives a PDF its view without asking the platform.
    return type == QLatin1String("pdf") && Platform::rendersPdfPreviews();
}

QVariantMap previewEntryValue(const RemoteEntry& entry)
{
    const FileTypeIcon icon = fileTypeIcon(entry.type, SvgFileTypeThumbSize::small);
    // A missing name becomes an empty string, while an unknown size stays an invalid QVariant, so
    // it differs from a size of 0.
    return {{QStringLiteral("id"), entry.id},
            {QStringLiteral("name"), entry.name.value_or(QString())},
            {QStringLiteral("type"), entry.type},
            {QStringLiteral("fileSize"), entry.fileSize ? QVariant(entry.fileSize.value()) : QVariant()},
            {QStringLiteral("iconSource"), icon.source()},
            {QStringLiteral("iconDimension"), icon.dimension}};
}

QString filePreviewLocation(const QString& id, bool forceText)
{
    QMap<QString, QString> query;
    if (forceText)
        query.insert(QStringLiteral("forceTextPreview"), QStringLiteral("1"));
    // The encoding keeps a "/" in the id from splitting the path: "a/b" becomes "YS9i". Without
    // forceText the query stays empty and the parameter is absent, not "0".
    return locationOfNamedRoute(QStringLiteral("filePreview"), {{QStringLiteral("id"), bytesToBase64Url(id.toUtf8())}},
                                query);
}

} // namespace tessary
