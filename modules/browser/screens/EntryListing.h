#pragma once

#include "browser/listing/ListingBody.h"
#include "browser/screens/ServicesBinding.h"

#include <QColor>
#include <QObject>
#include <QString>
#include <QUrl>
#include <optional>

class QAbstractListModel;

namespace tessary {

class AppSettings;
class DriveState;
class EntryCache;
class MoveCopyClipboard;
struct RemoteEntry;

// The state behind a browser screen's listing (EntriesSection, AlbumEntriesSection and their
// rows and tiles): which body shows, the grid or list choice, the empty and error views' texts,
// and what taps, long presses, checkboxes and menu buttons do. It reads DriveState,
// MoveCopyClipboard and AppSettings from the provider tree it is given and keeps no state of its
// own.
class EntryListing : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessary::Services* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QAbstractListModel* entries READ entries NOTIFY servicesChanged)
    Q_PROPERTY(QString body READ body NOTIFY changed)
    Q_PROPERTY(QString albumBody READ albumBody NOTIFY changed)
    Q_PROPERTY(bool loadingMore READ loadingMore NOTIFY changed)
    Q_PROPERTY(bool grid READ grid NOTIFY changed)
    Q_PROPERTY(bool picking READ picking NOTIFY changed)
    Q_PROPERTY(bool hasSelection READ hasSelection NOTIFY changed)
    Q_PROPERTY(QString locationKind READ locationKind NOTIFY changed)
    Q_PROPERTY(QString searchQuery READ searchQuery NOTIFY changed)
    Q_PROPERTY(bool hasEmptyView READ hasEmptyView NOTIFY changed)
    Q_PROPERTY(QString emptyTitle READ emptyTitle NOTIFY changed)
    Q_PROPERTY(QString emptyMessage READ emptyMessage NOTIFY changed)
    Q_PROPERTY(QUrl emptyIcon READ emptyIcon NOTIFY changed)
    Q_PROPERTY(QString errorTitle READ errorTitle NOTIFY changed)
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY changed)
    Q_PROPERTY(QUrl errorIcon READ errorIcon NOTIFY changed)
    Q_PROPERTY(bool appleSpinner READ appleSpinner CONSTANT)
public:
    explicit EntryListing(QObject* parent = nullptr);

    Services* services() const { return binding_.services(); }
    void setServices(Services* services);
    QAbstractListModel* entries() const;

    // "firstLoadSpinner", "entries", "empty" or "error"; "" before the provider tree is set.
    QString body() const;
    QString albumBody() const;
    bool loadingMore() const;
    bool grid() const;
    bool picking() const;
    bool hasSelection() const;
    QString locationKind() const;
    // The query of a search results location, whose matches the names highlight; "" elsewhere.
    QString searchQuery() const;
    // Without a location the empty view shows nothing.
    bool hasEmptyView() const;
    QString emptyTitle() const;
    QString emptyMessage() const;
    QUrl emptyIcon() const;
    QString errorTitle() const;
    QString errorMessage() const;
    QUrl errorIcon() const;
    bool appleSpinner() const;

    Q_INVOKABLE int gridColumns(double screenWidth) const { return entryGridColumns(screenWidth); }
    Q_INVOKABLE QString nameMarkup(const QString& name, const QString& query, const QColor& color) const;
    // "galleryAsset", "fileTypeIcon" or "thumbnail" for an entry of the type where the location
    // of the kind (locationKind, passed so the binding follows it) is shown.
    Q_INVOKABLE QString thumbnailKind(const QString& type, const QString& locationKind) const;
    // size: "big", "small" or "tiny".
    Q_INVOKABLE QUrl fileTypeIconSource(const QString& type) const;
    Q_INVOKABLE int fileTypeIconDimension(const QString& size) const;

    // A tap on a row (row) or tile with the keyboard modifiers held (Qt::KeyboardModifiers).
    Q_INVOKABLE void tap(const QString& id, int modifiers, bool row);
    Q_INVOKABLE void longPress(const QString& id);
    // The trailing checkbox: no location or picking test.
    Q_INVOKABLE void setChecked(const QString& id, bool checked);
    // The trailing menu button: the entry menu for that one entry.
    Q_INVOKABLE void showActions(const QString& id);
    // The error view's "Try Again" and the pull-to-refresh: the listing loaded again.
    Q_INVOKABLE void retry();
    // The start-of-browsing work of a listing shown: the release check (one at a time, until one
    // succeeds) and, on phones, the rating prompt.
    Q_INVOKABLE void startBrowsing();
    // The view scrolled: extentLeft is how much of the listing lies below its viewport.
    Q_INVOKABLE void scrolled(double extentLeft);

Q_SIGNALS:
    void servicesChanged();
    void changed();
    // The browser state asks the view to jump to its top.
    void scrollToTopRequested();

private:
    ListingBodyInput bodyInput() const;
    std::optional<RemoteEntry> entryById(const QString& id) const;
    void toggleSelection(const QString& id);
    void open(const RemoteEntry& entry);

    ServicesBinding binding_;
    DriveState* driveState_ = nullptr;
    MoveCopyClipboard* clipboard_ = nullptr;
    AppSettings* settings_ = nullptr;
    EntryCache* entryCache_ = nullptr;
};

} // namespace tessary
