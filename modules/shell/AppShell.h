#pragma once

#include "core/Router.h"
#include "storage/StorageProfile.h"

#include <QColor>
#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace tessary {

// The colours of the light and dark themes, by name (ARGB).
QMap<QString, QColor> themePalette(bool dark);

struct BottomNavItem {
    QString label;
    int icon = 0;      // code point of the Material Icons font the app was designed with
    QString glyph;     // the same icon by name: Debian's font puts other glyphs at some code points
};

// The bottom navigation of the browser screens for the running platform and the active profile.
struct BottomNavModel {
    QList<BottomNavItem> items;
    QList<QPair<QString, int>> routeIndex; // route name -> item index, in this order

    static BottomNavModel build(const std::optional<StorageProfile>& activeProfile);
    // The item of a route name ("/" when absent); names not in the map select item 0.
    int selectedIndex(const std::optional<QString>& routeName) const;
    // The first route name mapped to the item.
    QString routeNameOf(int index) const;
};

// What a tap on a bottom navigation item does: a route to open, or a toast and no navigation.
struct BottomNavTap {
    std::optional<QString> routeName;
    std::optional<QString> toast;
};
BottomNavTap bottomNavTap(const BottomNavModel& model, int index, const std::optional<StorageProfile>& activeProfile);

// The QML singleton "Shell" (module "Tessary.Shell"): the app title, themes, the bottom
// navigation, the router and the release check for the screens.
class AppShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(QString betaTag READ betaTag CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(tessary::Router* router READ router NOTIFY routerChanged)
    Q_PROPERTY(QObject* releaseCheck READ releaseCheck CONSTANT)
    Q_PROPERTY(bool hasActiveProfile READ hasActiveProfile NOTIFY profileChanged)

public:
    static AppShell& instance();

    QString title() const { return QStringLiteral("Tessary - Zero Knowledge E2E encrypted storage"); }
    QString betaTag() const;
    QString version() const;
    Router* router() const { return ActiveRouter::instance().router(); }
    QObject* releaseCheck() const;
    bool hasActiveProfile() const;


    Q_INVOKABLE QVariantMap palette(bool dark) const;
    // The theme mode "system": whether the desktop's own palette is dark.
    Q_INVOKABLE bool systemIsDark() const;
    // [{label, icon, glyph}] for the active profile.
    Q_INVOKABLE QVariantList bottomNavItems() const;
    Q_INVOKABLE int bottomNavIndex(const QString& routeName) const;
    // Runs a tap: shows the toast or replaces the page with the item's route. Returns whether it navigated.
    Q_INVOKABLE bool tapBottomNav(int index);
    // Opens a web address in the system's way; false (and nothing happens) when it cannot.
    Q_INVOKABLE bool openUrl(const QString& url) const;
    // openTermsPage / openPrivacyPage: a page of the product website ("/terms", "/privacy").
    Q_INVOKABLE bool openWebsitePage(const QString& path) const;
    // Known profiles for the sign-in layout's profile button (stored ones plus the legacy one).
    Q_INVOKABLE int knownProfileCount() const;
    // The About page: its link entries [{label, icon}], opening one, and its text.
    Q_INVOKABLE QVariantList aboutLinks() const;
    Q_INVOKABLE void openAboutLink(int index) const;
    Q_INVOKABLE QString aboutText() const;
    // Content width of the sign-in layout.
    Q_INVOKABLE qreal signInContentWidth(qreal screenWidth) const;

    // Tells the screens that the active profile may have changed.
    void notifyProfileChanged() { Q_EMIT profileChanged(); }
    // A screen's own back button: the root navigator runs the back action (its guards included).
    Q_INVOKABLE void back() { Q_EMIT backRequested(); }

Q_SIGNALS:
    void routerChanged();
    void profileChanged();
    void backRequested();

private:
    AppShell();
};

} // namespace tessary
