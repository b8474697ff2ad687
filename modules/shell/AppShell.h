#pragma once

#include "core/Router.h"
#include "storage/StorageProfile.h"

#include <QList>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>
#include <optional>

namespace tessary {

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

// The QML singleton "Shell" (module "Tessary.Shell"): the app title and the bottom navigation of the
// root view. What every screen reaches (router, theme, links) is core's "Core" singleton.
class AppShell : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString title READ title CONSTANT)
    Q_PROPERTY(bool hasActiveProfile READ hasActiveProfile NOTIFY profileChanged)

public:
    static AppShell& instance();

    QString title() const { return QStringLiteral("Tessary - Zero Knowledge E2E encrypted storage"); }
    bool hasActiveProfile() const;

    // [{label, icon, glyph}] for the active profile.
    Q_INVOKABLE QVariantList bottomNavItems() const;
    Q_INVOKABLE int bottomNavIndex(const QString& routeName) const;
    // Runs a tap: shows the toast or replaces the page with the item's route. Returns whether it navigated.
    Q_INVOKABLE bool tapBottomNav(int index);

    // Tells the screens that the active profile may have changed.
    void notifyProfileChanged() { Q_EMIT profileChanged(); }

Q_SIGNALS:
    void profileChanged();

private:
    AppShell() = default;
};

} // namespace tessary
