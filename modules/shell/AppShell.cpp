#include "shell/AppShell.h"

#include "core/AboutPage.h"
#include "core/AppGlobals.h"
#include "core/Feedback.h"
#include "core/ReleaseCheck.h"
#include "core/Router.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"

#include <QGuiApplication>
#include <QPalette>
#include <QQmlEngine>
#include <algorithm>

namespace tessary {

namespace {

std::optional<QString> idOf(const StorageProfile& profile)
{
    try {
        return profileId(profile);
    } catch (const StorageProfileError&) {
        return std::nullopt; // not normalised: cannot equal a stored profile
    }
}

bool supportsVersioningFlag(const std::optional<StorageProfile>& profile)
{
    return !profile || profile->supportVersioning.value_or(true);
}

} // namespace

QMap<QString, QColor> themePalette(bool dark)
{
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

BottomNavModel BottomNavModel::build(const std::optional<StorageProfile>& activeProfile)
{
    BottomNavModel model;
    if (Platform::usesPhoneNavigation()) {
        model.items = {{QStringLiteral("Files"), 0xEF62, QStringLiteral("folder")},
                       {QStringLiteral("Albums"), 0xF298, QStringLiteral("photo_library")},
                       {QStringLiteral("Recent"), 0xE556, QStringLiteral("schedule")},
                       {QStringLiteral("Offline"), 0xEFF1, QStringLiteral("offline_pin")}};
        model.routeIndex = {{QStringLiteral("/"), 0},      {QStringLiteral("folder"), 0},
                            {QStringLiteral("albumEntries"), 1}, {QStringLiteral("recent"), 2},
                            {QStringLiteral("offlineEntries"), 3}, {QStringLiteral("offlineFolder"), 3}};
        return model;
    }
    model.items = {{QStringLiteral("Files"), 0xEF62, QStringLiteral("folder")},
                   {QStringLiteral("Recent"), 0xE556, QStringLiteral("schedule")}};
    if (activeProfile && activeProfile->supportVersioning.value_or(true))
        model.items.append({QStringLiteral("Trash"), 0xEFA9, QStringLiteral("delete")});
    model.routeIndex = {{QStringLiteral("/"), 0}, {QStringLiteral("folder"), 0}, {QStringLiteral("recent"), 1},
                        {QStringLiteral("trash"), 2}, {QStringLiteral("trashFolder"), 2}};
    return model;
}

int BottomNavModel::selectedIndex(const std::optional<QString>& routeName) const
{
    const QString name = routeName.value_or(QStringLiteral("/"));
    for (const auto& [route, index] : routeIndex)
        if (route == name)
            return index;
    return 0;
}

QString BottomNavModel::routeNameOf(int index) const
{
    for (const auto& [route, itemIndex] : routeIndex)
        if (itemIndex == index)
            return route;
    return QStringLiteral("/");
}

BottomNavTap bottomNavTap(const BottomNavModel& model, int index, const std::optional<StorageProfile>& activeProfile)
{
    const QString name = model.routeNameOf(index);
    if (activeProfile && !supportsVersioningFlag(activeProfile) && name == QLatin1String("recent"))
        return {std::nullopt, QStringLiteral("Recent screen requires Versioning to be enabled in the Settings")};
    return {name, std::nullopt};
}

AppShell& AppShell::instance()
{
    static AppShell* shell = new AppShell;
    return *shell;
}

AppShell::AppShell()
{
    connect(&ActiveRouter::instance(), &ActiveRouter::changed, this, &AppShell::routerChanged);
}

QString AppShell::betaTag() const
{
    return aboutBetaTag();
}

QString AppShell::version() const
{
    try {
        return appVersion();
    } catch (const std::logic_error&) {
        return QStringLiteral(TESSARY_VERSION);
    }
}

QObject* AppShell::releaseCheck() const
{
    return &ReleaseCheck::instance();
}

bool AppShell::hasActiveProfile() const
{
    return activeProfileOrNull().has_value();
}

QVariantMap AppShell::palette(bool dark) const
{
    QVariantMap map;
    const QMap<QString, QColor> colours = themePalette(dark);
    for (auto it = colours.begin(); it != colours.end(); ++it)
        map.insert(it.key(), it.value());
    return map;
}

QVariantList AppShell::bottomNavItems() const
{
    QVariantList list;
    for (const BottomNavItem& item : BottomNavModel::build(activeProfileOrNull()).items)
        list.append(QVariantMap{{QStringLiteral("label"), item.label},
                                {QStringLiteral("icon"), item.icon},
                                {QStringLiteral("glyph"), item.glyph}});
    return list;
}

int AppShell::bottomNavIndex(const QString& routeName) const
{
    const BottomNavModel model = BottomNavModel::build(activeProfileOrNull());
    return model.selectedIndex(routeName.isEmpty() ? std::nullopt : std::optional<QString>(routeName));
}

bool AppShell::tapBottomNav(int index)
{
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    const BottomNavTap tap = bottomNavTap(BottomNavModel::build(profile), index, profile);
    if (tap.toast) {
        showToast(*tap.toast);
        return false;
    }
    Router* active = router();
    if (!active)
        return false;
    active->pushReplacement(locationOfNamedRoute(*tap.routeName));
    return true;
}

bool AppShell::openUrl(const QString& url) const
{
    return openExternalUrl(QUrl(url));
}

bool AppShell::openWebsitePage(const QString& path) const
{
    return openExternalUrl(websitePage(path));
}

int AppShell::knownProfileCount() const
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
            return legacyId && idOf(profile) == legacyId;
        });
        if (!stored)
            known.append(*legacy);
    }
    return static_cast<int>(known.size());
}

QVariantList AppShell::aboutLinks() const
{
    QVariantList list;
    for (const MenuItemRecord& entry : aboutLinkEntries())
        list.append(QVariantMap{{QStringLiteral("label"), translate(entry.label.value_or(QString()))},
                                {QStringLiteral("icon"), entry.icon.value_or(QString())}});
    return list;
}

void AppShell::openAboutLink(int index) const
{
    const QList<MenuItemRecord> entries = aboutLinkEntries();
    if (index >= 0 && index < entries.size())
        openMenuItem(entries.at(index));
}

QString AppShell::aboutText() const
{
    return aboutPageText(translationOf(QStringLiteral("about_me_page_main")));
}

qreal AppShell::signInContentWidth(qreal screenWidth) const
{
    return std::min(screenWidth - 70, qreal(450));
}

bool AppShell::systemIsDark() const
{
    return QGuiApplication::palette().color(QPalette::Window).lightness() < 128;
}

} // namespace tessary
