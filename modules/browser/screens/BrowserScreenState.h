#pragma once

#include "browser/listing/Location.h"
#include "core/Services.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QVariantMap>
#include <memory>
#include <optional>

namespace tessary {

class LocationScreenState;

// The browser's location screens, by the name their QML gives; picker is a page of the move/copy
// destination picker.
enum class BrowserScreen { home, folder, trash, recent, offline, sharedFiles, picker };

// What frames a browser screen showing a location of that kind.
struct BrowserScreenFrame {
    bool drawer = false;
    bool bottomNav = false;
    bool dropTarget = false;
};
BrowserScreenFrame browserScreenFrame(BrowserScreen screen, LocationKind kind);

// The state behind a browser screen (home, folder, trash, recent, offline, shared files, a picker
// page): the location object the screen shows and its frame. All screens share one DriveState, so a page
// opens its own location again each time it is back on top; the location then carries what
// changed on it while it was shown (its sort state).
class BrowserScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(tessary::Services* services READ services WRITE setServices NOTIFY servicesChanged)
    // "home", "folder", "trash", "recent", "offline", "sharedFiles" or "picker".
    Q_PROPERTY(QString screen READ screenName WRITE setScreenName NOTIFY frameChanged)
    Q_PROPERTY(bool hasDrawer READ hasDrawer NOTIFY frameChanged)
    Q_PROPERTY(bool hasBottomNav READ hasBottomNav NOTIFY frameChanged)
    Q_PROPERTY(bool hasDropTarget READ hasDropTarget NOTIFY frameChanged)
    // The drop's handler (LocationScreenState) of the screens with a drop target; null elsewhere.
    Q_PROPERTY(QObject* dropHandler READ dropHandler NOTIFY servicesChanged)
public:
    explicit BrowserScreenState(QObject* parent = nullptr);
    ~BrowserScreenState() override;

    Services* services() const { return services_; }
    void setServices(Services* services);
    QString screenName() const;
    void setScreenName(const QString& name);
    bool hasDrawer() const { return frame().drawer; }
    bool hasBottomNav() const { return frame().bottomNav; }
    bool hasDropTarget() const { return frame().dropTarget; }
    QObject* dropHandler() const;
    const std::optional<Location>& location() const { return location_; }

    // The first show: builds the screen's location (a folder page takes the one of its
    // arguments, a picker page too or else the bucket root, a received share's the manifest
    // address) and opens it.
    Q_INVOKABLE void show(const QVariantMap& arguments);
    // The page is on top again: ends a move or copy pick on every screen but a picker page, and
    // opens the screen's location again; a location still shown loads nothing.
    Q_INVOKABLE void reopen();
    // Another page goes on top: the location keeps what changed on it while it was shown.
    Q_INVOKABLE void keepLocation();

Q_SIGNALS:
    void servicesChanged();
    void frameChanged();

private:
    BrowserScreenFrame frame() const;
    std::optional<Location> buildLocation(const QVariantMap& arguments) const;
    void open();

    QPointer<Services> services_;
    BrowserScreen screen_ = BrowserScreen::home;
    std::optional<Location> location_;
    std::unique_ptr<LocationScreenState> dropHandler_;
};

} // namespace tessary
