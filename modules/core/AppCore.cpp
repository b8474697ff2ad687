/*
 * Gives QML one object through which screens reach the theme colours, version, website links,
 * About page and profile count. Most methods are thin: they call free functions of the core and
 * storage modules and turn the results into types QML can read. registerCoreQmlTypes publishes the
 * object and has to run before QML that imports "Tessary.Core" is loaded. Version and profile
 * count have fallbacks for calls made before start-up has filled the state they read.
 */
#include "core/AppCore.h"

#include "core/AboutPage.h"
#include "core/AppGlobals.h"
#include "core/ReleaseCheck.h"
#include "core/Translate.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <algorithm>

namespace tessary {

namespace {

// Turns the exception for a profile without a usable id into an empty result, so knownProfileCount
// can compare profiles without stopping at a bad one.
std::optional<QString> idOf(const StorageProfile& profile)
{
    try {
        return profileId(profile);
    } catch (const StorageProfileError&) {
        return std::nullopt; // not normalised: cannot equal a stored profile
    }
}

} // namespace

// Both branches hold the same names; a colour added to one has to be added to the other, or a
// lookup by that name finds nothing in one theme.
QMap<QString, QColor> themePalette(bool dark)
{
    // fromRgba keeps the alpha byte, which QColor's plain QRgb constructor ignores. The muted text
    // needs it: 0xB2 is 178 of 255, about 70% opaque, and the divider's 0x1E is 30 of 255, about
    // 12%.
    const auto c = [](quint32 argb) { return QColor::fromRgba(argb); };
    if (dark)
        return {
            {QStringLiteral("primary"), c(0xFF6188FF)},         {QStringLiteral("foreground-base"), c(0xFFFFFFFF)},
            {QStringLiteral("primary-light"), c(0xFFEFF6FF)},   {QStringLiteral("primary-dark"), c(0xFF93C5FD)},
            {QStringLiteral("on-primary"), c(0xFF381E72)},      {QStringLiteral("background"), c(0xFF17171A)},
            {QStringLiteral("background-alt"), c(0xFF222226)},  {QStringLiteral("background-chip"), c(0xFF42444A)},
            {QStringLiteral("text-main"), c(0xFFFFFFFF)},       {QStringLiteral("text-muted"), c(0xB2FFFFFF)},
            {QStringLiteral("divider"), c(0x1EFFFFFF)},         {QStringLiteral("emphasis"), c(0x1E6188FF)},
            {QStringLiteral("tab-bar-label"), c(0xFFFFFFFF)},
        };
    return {
        {QStringLiteral("primary"), c(0xFF3B82F6)},         {QStringLiteral("foreground-base"), c(0xFF000000)},
        {QStringLiteral("primary-light"), c(0xFFBFDBFE)},   {QStringLiteral("primary-dark"), c(0xFF2563EB)},
        {QStringLiteral("on-primary"), c(0xFFFFFFFF)},      {QStringLiteral("background"), c(0xFFFFFFFF)},
        {QStringLiteral("background-alt"), c(0xFFF6F8FA)},  {QStringLiteral("background-chip"), c(0xFFE9ECEF)},
        {QStringLiteral("text-main"), c(0xFF000000)},       {QStringLiteral("text-muted"), c(0xB2000000)},
        {QStringLiteral("divider"), c(0x1E000000)},         {QStringLiteral("emphasis"), c(0x1E3B82F6)},
        {QStringLiteral("tab-bar-label"), c(0xFFFFFFFF)},
    };
}

// Created on first use and never deleted, so no destructor of this QObject runs after the
// application object has gone.
AppCore& AppCore::instance()
{
    static AppCore* core = new AppCore;
    return *core;
}

AppCore::AppCore()
{
    // Passes the router's change on as this object's own signal, which makes QML bindings on the
    // router property read it again.
    connect(&ActiveRouter::instance(), &ActiveRouter::changed, this, &AppCore::routerChanged);
}

QString AppCore::betaTag() const
{
    return aboutBetaTag();
}

QString AppCore::version() const
{
    try {
        return appVersion();
    } catch (const std::logic_error&) {
        // appVersion throws until start-up has set it; the version compiled into the program
        // stands in until then.
        return QStringLiteral(TESSARY_VERSION);
    }
}

// Copies into a QVariantMap, which QML receives as an object with the colour names as keys.
QVariantMap AppCore::palette(bool dark) const
{
    QVariantMap map;
    const QMap<QString, QColor> colours = themePalette(dark);
    for (auto it = colours.begin(); it != colours.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

bool AppCore::systemIsDark() const
{
    // Lightness runs from 0 to 255, so 128 splits it in half: a white window (255) is light, one
    // of #17171A (24) is dark.
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

bool AppCore::openUrl(const QString& url) const
{
    return openExternalUrl(QUrl(url));
}

bool AppCore::openWebsitePage(const QString& path) const
{
    return openExternalUrl(websitePage(path));
}

// The legacy profile adds one only when no stored profile has its id. With two stored profiles the
// result is 2 if the legacy one matches either of them, otherwise 3.
int AppCore::knownProfileCount() const
{
    QList<StorageProfile> known;
    try {
        known = profileSession().profiles().value_or(QList<StorageProfile>());
    } catch (const std::logic_error&) {
        return 0; // before start-up has loaded the settings
    }
    if (const std::optional<StorageProfile> legacy = legacyCredentials()) {
        const std::optional<QString> legacyId = idOf(*legacy);
        const bool stored = std::any_of(known.begin(), known.end(), [&](const StorageProfile& profile) {
            // The test of legacyId comes first because two empty optionals compare equal: without
            // it, a legacy profile with no id would match a stored one with no id and go
            // uncounted.
            return legacyId && idOf(profile) == legacyId;
        });
        if (!stored)
            known.append(*legacy);
    }
    return static_cast<int>(known.size());
}

// Hands out only label and icon; the address or callback stays in C++ and is reached through the
// entry's index.
QVariantList AppCore::aboutLinks() const
{
    QVariantList list;
    for (const MenuItemRecord& entry : aboutLinkEntries())
        list.append(QVariantMap{{QStringLiteral("label"), translate(entry.label.value_or(QString()))},
                                {QStringLiteral("icon"), entry.icon.value_or(QString())}});
    return list;
}

// Builds the list afresh, so the index fits as long as aboutLinkEntries returns the same order as
// it did for aboutLinks. An index outside the list, such as -1, does nothing.
void AppCore::openAboutLink(int index) const
{
    const QList<MenuItemRecord> entries = aboutLinkEntries();
    if (index >= 0 && index < entries.size())
        openMenuItem(entries.at(index));
}

QString AppCore::aboutText() const
{
    return aboutPageText(translationOf(QStringLiteral("about_me_page_main")));
}

qreal AppCore::signInContentWidth(qreal screenWidth) const
{
    // Leaves 70 units beside the content up to a cap of 450: a width of 400 gives 330, a width of
    // 1000 gives 450. The cap takes over from 520 on.
    return std::min(screenWidth - 70, qreal(450));
}

void registerCoreQmlTypes()
{
    static bool registered = false;
    if (registered)
        return;
    registered = true;
    qRegisterMetaType<RoutePage>();
    qmlRegisterSingletonType<AppCore>("Tessary.Core", 1, 0, "Core", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // An engine takes ownership of the object a singleton callback returns and would delete it
        // on shutdown. C++ ownership prevents that, since instance() keeps handing out the same
        // pointer.
        QQmlEngine::setObjectOwnership(&AppCore::instance(), QQmlEngine::CppOwnership);
        return &AppCore::instance();
    });
    qmlRegisterSingletonType<ReleaseCheck>("Tessary.Core", 1, 0, "ReleaseCheck", [](QQmlEngine*, QJSEngine*) -> QObject* {
        QQmlEngine::setObjectOwnership(&ReleaseCheck::instance(), QQmlEngine::CppOwnership);
        return &ReleaseCheck::instance();
    });
    // QML can name the Router type, but an attempt to create one fails with this message.
    qmlRegisterUncreatableType<Router>("Tessary.Core", 1, 0, "Router", QStringLiteral("The app has one router"));
}

} // namespace tessary
