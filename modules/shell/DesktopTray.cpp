/*
 * Puts the app's menu behind a system tray icon and carries out its entries. start() creates the
 * tray only when the system offers one; the constructor fills the menu and attachIcon() then
 * connects and shows the icon. Activations of the icon are turned into event names and go to
 * onTrayEvent(), which either shows the window or pops up the menu. The window is looked up anew
 * for each action, so showing, hiding and quitting do nothing while there is none. Mounting and
 * navigation are tasks handed to startReported() with a label, and the menu handler does not wait
 * for them.
 */
#include "shell/DesktopTray.h"

#include "core/AboutPage.h"
#include "core/AppGlobals.h"
#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"
#include "core/Router.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "shell/DriveMount.h"

#include <QCursor>
#include <QFile>
#include <QGuiApplication>
#include <QPainter>
#include <QPixmap>
#include <QQuickItem>
#include <QQuickWindow>
#include <QWindow>
#include <cstdio>

namespace tessary {

namespace {

// The packaged image when the resources hold it, else the app's own icon, else a plain badge:
// a tray entry without an image is invisible on most desktops.
QIcon trayIcon()
{
    // The path is relative, and the ":/" prefix makes Qt look it up in the compiled-in resources,
    // not on disk.
    const QString packaged = QStringLiteral(":/") + trayIconPath();
    if (QFile::exists(packaged))
        return QIcon(packaged);
    if (!QGuiApplication::windowIcon().isNull())
        return QGuiApplication::windowIcon();
    // Transparent first, so the corners outside the rounded square stay see-through.
    QPixmap badge(42, 42);
    badge.fill(Qt::transparent);
    QPainter painter(&badge);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setBrush(QColor(0x1E, 0x88, 0xE5));
    painter.setPen(Qt::NoPen);
    painter.drawRoundedRect(badge.rect(), 8, 8);
    painter.setPen(Qt::white);
    QFont font = painter.font();
    font.setBold(true);
    font.setPixelSize(28);
    painter.setFont(font);
    painter.drawText(badge.rect(), Qt::AlignCenter, QStringLiteral("T"));
    // Painting ends before the pixmap is handed over, so the icon takes a finished image.
    painter.end();
    return QIcon(badge);
}

} // namespace

QString trayIconPath()
{
    return Platform::usesIcoTrayIcon() ? QStringLiteral("assets/icons/windows_tray.ico")
                                       : QStringLiteral("assets/logos/logo_42.png");
}

DesktopTray* DesktopTray::start(UsageReporter reporter, Router& router)
{
    if (!QSystemTrayIcon::isSystemTrayAvailable()) {
        instanceLogger().info(QStringLiteral("No system tray available: the tray menu is not shown"));
        return nullptr;
    }
    auto* tray = new DesktopTray(std::move(reporter), router, DriveMount::instance(), &router);
    tray->attachIcon();
    return tray;
}

DesktopTray::DesktopTray(UsageReporter reporter, Router& router, DriveMount& mount, QObject* parent)
    : QObject(parent), reporter_(std::move(reporter)), router_(router), mount_(mount), menu_(std::make_unique<QMenu>())
{
    buildMenu();
}

DesktopTray::~DesktopTray() = default;

void DesktopTray::attachIcon()
{
    icon_ = std::make_unique<QSystemTrayIcon>(trayIcon());
    connect(icon_.get(), &QSystemTrayIcon::activated, this,
            [this](QSystemTrayIcon::ActivationReason reason) { onTrayEvent(eventName(reason)); });
    // The icon does not take ownership of the menu. Members are destroyed in reverse order of
    // declaration, and menu_ is declared before icon_, so the icon goes first and is not left with
    // a deleted menu. Keep that order in the class.
    icon_->setContextMenu(menu_.get());
    icon_->show();
}

void DesktopTray::addItem(const QString& label, std::function<void()> action)
{
    // Passing this as the context ends the connection with the tray, which matters because several
    // actions capture it. The wrapping lambda drops the checked flag that triggered() carries.
    connect(menu_->addAction(label), &QAction::triggered, this, [action = std::move(action)] { action(); });
}

void DesktopTray::buildMenu()
{
    addItem(QStringLiteral("Show"), [this] { showWindow(); });
    addItem(QStringLiteral("Hide"), [] {
        // Needs nothing from the tray object, since appWindow() is static.
        if (QWindow* window = appWindow())
            window->hide();
    });
    menu_->addSeparator();
    addItem(QStringLiteral("Start drive mount"), [this] { startDriveMount(); });
    addItem(QStringLiteral("Stop mount"), [this] { startReported(QStringLiteral("Stop mount"), mount_.killMountProcesses()); });
    menu_->addSeparator();
    addItem(QStringLiteral("Open Discord"), [] { openExternalUrl(QUrl(appLinks::discord)); });
    addItem(QStringLiteral("Visit Website"), [] { openExternalUrl(websitePage(QString())); });
    menu_->addSeparator();
    addItem(QStringLiteral("About"), [this] { navigate(QStringLiteral("/about")); });
    addItem(QStringLiteral("Changelog"), [] { openExternalUrl(websitePage(QStringLiteral("/changelog"))); });
    menu_->addSeparator();
    addItem(QStringLiteral("Logs"), [this] { navigate(QStringLiteral("/logs")); });
    menu_->addSeparator();
    addItem(QStringLiteral("Quit Tessary"), [this] { quit(); });
    menu_->addSeparator();
    // Disabled because it only displays the version and has no action behind it.
    menu_->addAction(QStringLiteral("Version ") + appVersion())->setEnabled(false);
}

void DesktopTray::startDriveMount()
{
    // The reporter is fetched here, not at construction. The use is reported before the mount is
    // attempted, so it counts starts chosen by the user, including ones that then fail or are
    // ignored.
    startFeatureUseReport(reporter_(), QStringLiteral("filemount"));
    startReported(QStringLiteral("Drive mount"), mount_.mountDrive());
}

void DesktopTray::navigate(const QString& location)
{
    // Replaces the whole page stack, so the redirect rules decide where it lands.
    startReported(QStringLiteral("Navigation to ") + location, router_.navigate(Router::Operation::Go, location));
}

QString DesktopTray::eventName(QSystemTrayIcon::ActivationReason reason)
{
    // Without a default label, the compiler can warn when a newer Qt adds a reason; such a value
    // would still come out as "unknown".
    switch (reason) {
    case QSystemTrayIcon::Trigger:
        return QStringLiteral("click");
    case QSystemTrayIcon::Context:
        return QStringLiteral("right-click");
    case QSystemTrayIcon::DoubleClick:
        return QStringLiteral("double-click");
    case QSystemTrayIcon::MiddleClick:
        return QStringLiteral("middle-click");
    case QSystemTrayIcon::Unknown:
        break;
    }
    return QStringLiteral("unknown");
}

void DesktopTray::onTrayEvent(const QString& eventName)
{
    std::printf("eventName: %s\n", eventName.toUtf8().constData());
    std::fflush(stdout);
    const bool click = eventName == QLatin1String("click");
    // Past this point the event is either a click or a right click, so a false click below means a
    // right click.
    if (!click && eventName != QLatin1String("right-click"))
        return;
    // One comparison covers both conventions. Where trayClickShowsWindow() is true, a click (true
    // == true) shows the window and a right click (false == true) opens the menu. Where it is
    // false, a click (true == false) opens the menu and a right click (false == false) shows the
    // window.
    if (click == Platform::trayClickShowsWindow())
        showWindow();
    else
        menu_->popup(QCursor::pos());
}

QWindow* DesktopTray::appWindow()
{
    // The root view's item knows its own window. The cast gives null when there is no such item,
    // and the first Qt Quick window then stands in; other kinds of window, such as the tray's
    // menu, are skipped.
    if (auto* item = qobject_cast<QQuickItem*>(rootNavigatorKey().current()))
        return item->window();
    for (QWindow* window : QGuiApplication::topLevelWindows())
        if (auto* quickWindow = qobject_cast<QQuickWindow*>(window))
            return quickWindow;
    return nullptr;
}

void DesktopTray::showWindow()
{
    if (QWindow* window = appWindow()) {
        // show() alone can leave the window behind others, so it is also raised and asks for
        // keyboard focus.
        window->show();
        window->raise();
        window->requestActivate();
    }
}

void DesktopTray::quit()
{
    QWindow* window = appWindow();
    if (!window)
        return;
    // Only closing a visible window ends the app (Qt's last-window rule), so a hidden one is
    // shown first.
    window->show();
    window->close();
}

} // namespace tessary
