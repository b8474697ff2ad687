#pragma once

#include "browser/preview/PreviewDispatch.h"
#include "browser/preview/PreviewPaging.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QObject>
#include <QUrl>
#include <QVariantMap>
#include <optional>

namespace tessary {

struct BrowserParts;

// The state behind the file preview screen of the route "filePreview" (QML
// "FilePreviewScreenState" of "Tessary.Browser"): the entry of the route's id among the browser's
// current entries, the view it shows in, and paging to the entry before or after it. Made with the
// browser's parts; the screen calls open() with the route's arguments.
class FilePreviewScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QVariantMap entry READ entryValue NOTIFY changed)
    Q_PROPERTY(QUrl viewSource READ viewSource NOTIFY changed)
    Q_PROPERTY(QString viewName READ viewName NOTIFY changed)
    // The text view brings its own frame and does not page.
    Q_PROPERTY(bool textView READ textView NOTIFY changed)
    // In the device albums location the entry is a gallery asset, shown by the asset view.
    Q_PROPERTY(bool galleryAsset READ galleryAsset NOTIFY changed)
    Q_PROPERTY(bool showsOpenButton READ showsOpenButton CONSTANT)

public:
    explicit FilePreviewScreenState(BrowserParts& parts, QObject* parent = nullptr);

    bool found() const { return entry_.has_value(); }
    QVariantMap entryValue() const;
    QUrl viewSource() const;
    QString viewName() const;
    bool textView() const;
    bool galleryAsset() const;
    bool showsOpenButton() const;

    // The route's id and force-text flag. The entry is the preview state's when it has that id,
    // else the first of the browser's current entries with it, which the preview state then
    // holds. Without one the app goes to "/" and the screen shows nothing.
    Q_INVOKABLE void open(const QString& id, bool forceText);
    // Paging, which replaces this page with the other entry's (a video of an encrypted profile
    // without a stream address is checked first). leaving() comes before; nothing happens past
    // either end, nor on the text view.
    Q_INVOKABLE void previous() { page(PageDirection::previous); }
    Q_INVOKABLE void next() { page(PageDirection::next); }
    // The end of a horizontal drag, by its horizontal velocity.
    Q_INVOKABLE void dragEnded(double velocity);
    // The app bar's buttons: the file in the system's application, and the entry menu.
    Q_INVOKABLE void openInSystemApp();
    Q_INVOKABLE void showActions();

Q_SIGNALS:
    void changed();
    // The page is about to be replaced: a view disposes of what must not outlive it (the mobile
    // player).
    void leaving();

private:
    void page(PageDirection direction);
    PreviewView view() const;

    BrowserParts& parts_;
    QString id_;
    bool forceText_ = false;
    std::optional<RemoteEntry> entry_;
};

} // namespace tessary
