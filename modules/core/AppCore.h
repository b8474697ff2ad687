#pragma once

#include "core/Router.h"

#include <QColor>
#include <QMap>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

namespace tessary {

// The colours of the light and dark themes, by name (ARGB).
QMap<QString, QColor> themePalette(bool dark);

// The QML singleton "Core" (module "Tessary.Core"): what the screens of every module reach without
// knowing the shell: the router, the theme, the app's version, website links, the About page and
// the sign-in layout's measures.
class AppCore : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString betaTag READ betaTag CONSTANT)
    Q_PROPERTY(QString version READ version CONSTANT)
    Q_PROPERTY(tessary::Router* router READ router NOTIFY routerChanged)

public:
    static AppCore& instance();

    QString betaTag() const;
    QString version() const;
    Router* router() const { return ActiveRouter::instance().router(); }

    Q_INVOKABLE QVariantMap palette(bool dark) const;
    // The theme mode "system": whether the desktop's own palette is dark.
    Q_INVOKABLE bool systemIsDark() const;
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
    // A screen's own back button: the root navigator runs the back action (its guards included).
    Q_INVOKABLE void back() { Q_EMIT backRequested(); }

Q_SIGNALS:
    void routerChanged();
    void backRequested();

private:
    AppCore();
};

// "Tessary.Core": the Core and ReleaseCheck singletons and the Router type. Later calls do nothing.
void registerCoreQmlTypes();

} // namespace tessary
