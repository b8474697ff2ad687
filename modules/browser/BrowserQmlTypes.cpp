/*
 * Makes the browser's C++ objects reachable from QML in two stages. Type registration is
 * process-wide and puts the state objects, preview items and the progress card under one module
 * and version, which a document must import to see them. Engine preparation then installs two
 * image providers on the given engine, since providers belong to a single engine and not to the
 * process. Both stages have to be finished before a document that uses these types or image
 * sources is loaded.
 */
#include "browser/BrowserQmlTypes.h"

#include "browser/screens/BrowserAppBarState.h"
#include "browser/screens/BrowserScreenState.h"
#include "browser/screens/DestinationPickerScreenState.h"
#include "browser/preview/DownloadProgress.h"
#include "browser/screens/EntryListing.h"
#include "browser/screens/FilePreviewScreenState.h"
#include "browser/listing/GalleryAssetImage.h"
#include "browser/screens/ListingToolbarState.h"
#include "browser/preview/MpvVideoItem.h"
#include "browser/preview/PdfPreviewState.h"
#include "browser/preview/PlayerPreviewState.h"
#include "browser/preview/PreviewImageProvider.h"
#include "browser/screens/SearchScreenState.h"
#include "browser/screens/SelectionAppBarState.h"
#include "browser/share/ShareLinkScreenState.h"
#include "browser/preview/TextPreviewState.h"
#include "browser/thumbnails/ThumbnailSource.h"
#include "browser/listing/TintedSvgImageProvider.h"
#include "browser/actions/VersionsScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerBrowserQmlTypes()
{
    // QML may still name an uncreatable type, for instance as a property type or to read its
    // enums, but instantiating it there fails with this text. The types registered as creatable
    // must be default-constructible, as QML makes them itself.
    const QString madeByScreens = QStringLiteral("Made by browserScreens for the screen it shows on");
    qmlRegisterType<EntryListing>("Tessary.Browser", 1, 0, "EntryListing");
    qmlRegisterType<BrowserScreenState>("Tessary.Browser", 1, 0, "BrowserScreenState");
    qmlRegisterType<BrowserAppBarState>("Tessary.Browser", 1, 0, "BrowserAppBarState");
    qmlRegisterType<DestinationPickerScreenState>("Tessary.Browser", 1, 0, "DestinationPickerScreenState");
    qmlRegisterType<SelectionAppBarState>("Tessary.Browser", 1, 0, "SelectionAppBarState");
    qmlRegisterType<ListingToolbarState>("Tessary.Browser", 1, 0, "ListingToolbarState");
    qmlRegisterType<GalleryAssetImage>("Tessary.Browser", 1, 0, "GalleryAssetImage");
    qmlRegisterType<ThumbnailSource>("Tessary.Browser", 1, 0, "ThumbnailSource");
    qmlRegisterUncreatableType<FilePreviewScreenState>("Tessary.Browser", 1, 0, "FilePreviewScreenState", madeByScreens);
    qmlRegisterUncreatableType<ShareLinkScreenState>("Tessary.Browser", 1, 0, "ShareLinkScreenState", madeByScreens);
    qmlRegisterUncreatableType<VersionsScreenState>("Tessary.Browser", 1, 0, "VersionsScreenState", madeByScreens);
    qmlRegisterUncreatableType<SearchScreenState>("Tessary.Browser", 1, 0, "SearchScreenState", madeByScreens);
    qmlRegisterType<TextPreviewState>("Tessary.Browser", 1, 0, "TextPreviewState");
    qmlRegisterType<PdfPreviewState>("Tessary.Browser", 1, 0, "PdfPreviewState");
    qmlRegisterType<PlayerPreviewState>("Tessary.Browser", 1, 0, "PlayerPreviewState");
    qmlRegisterType<MpvVideoItem>("Tessary.Browser", 1, 0, "MpvVideoItem");
    qmlRegisterUncreatableType<MpvPlayer>("Tessary.Browser", 1, 0, "MpvPlayer",
                                          QStringLiteral("Made by the player view it plays in"));
    qmlRegisterUncreatableType<DownloadProgress>("Tessary.Browser", 1, 0, "DownloadProgress",
                                                 QStringLiteral("Made by the download it shows"));
    qmlRegisterSingletonType<DownloadProgressCardSource>(
        "Tessary.Browser", 1, 0, "DownloadProgressCard", [](QQmlEngine*, QJSEngine*) -> QObject* {
            // An engine takes ownership of the object a singleton callback returns and would
            // delete it with itself. This object belongs to C++ and is handed out again to each
            // engine that asks, so the ownership has to be set before it is returned.
            QQmlEngine::setObjectOwnership(&DownloadProgressCardSource::instance(), QQmlEngine::CppOwnership);
            return &DownloadProgressCardSource::instance();
        });
}

void prepareEngineForBrowser(QQmlEngine& engine)
{
    TintedSvgImageProvider::installOn(engine);
    PreviewImageProvider::installOn(engine);
}

} // namespace tessary
