#pragma once

#include <QMenu>
#include <QObject>
#include <QString>
#include <QSystemTrayIcon>
#include <functional>
#include <memory>

class QWindow;

namespace tessary {

class DriveMount;
class FeatureUsageReporter;
class Router;

// The tray icon's image: "assets/icons/windows_tray.ico" on Windows, else "assets/logos/logo_42.png".
QString trayIconPath();

// The desktop tray: an icon with the app's menu (show / hide the window, start / stop the drive
// mount, outside links, About, Changelog, Logs, quit, the running version).
class DesktopTray : public QObject {
    Q_OBJECT
public:
    // The reporter a drive mount start reports its use to, reached when the item is chosen (the
    // app builds its reporter on first use).
    using UsageReporter = std::function<FeatureUsageReporter&()>;

    // The root state's start on desktop: builds the tray when the system has one and returns it
    // (owned by the router, so it goes with the root view); logs and returns null otherwise,
    // leaving the window as the only way in.
    static DesktopTray* start(UsageReporter reporter, Router& router);

    // The menu without a tray icon (start() adds the icon).
    DesktopTray(UsageReporter reporter, Router& router, DriveMount& mount, QObject* parent = nullptr);
    ~DesktopTray() override;

    QMenu& menu() { return *menu_; }
    QSystemTrayIcon* icon() const { return icon_.get(); }

    // The tray icon's events by name: "click", "right-click", "double-click", "middle-click",
    // "unknown".
    static QString eventName(QSystemTrayIcon::ActivationReason reason);
    // Prints "eventName: <name>". On Windows a click shows the window and a right click opens the
    // menu; on the other desktops the other way round. Other events are ignored.
    void onTrayEvent(const QString& eventName);

    // The window the tray shows and hides: the root view's window.
    static QWindow* appWindow();

private:
    void buildMenu();
    void addItem(const QString& label, std::function<void()> action);
    void startDriveMount();
    void navigate(const QString& location);
    void showWindow();
    void quit();
    void attachIcon();

    UsageReporter reporter_;
    Router& router_;
    DriveMount& mount_;
    std::unique_ptr<QMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> icon_;
};

} // namespace tessary
