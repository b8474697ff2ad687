#pragma once

#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <functional>
#include <optional>

namespace tessary {

// Addresses of the product's outside pages (configuration values).
namespace appLinks {
inline const QString website = QStringLiteral("https://tessary.app");
inline const QString discord = QStringLiteral("https://discord.gg/tessary");
inline const QString roadmap = QStringLiteral("https://tessary.app/roadmap-board");
inline const QString issueTracker = QStringLiteral("https://github.com/tessary/tessary-app/issues");
inline const QString releaseHost = QStringLiteral("https://tessary.app");
} // namespace appLinks

// A page of the product website ("" for its home page).
QUrl websitePage(const QString& path);

// One entry of a link list (also the bootstrap configuration's menu entries).
struct MenuItemRecord {
    std::optional<QString> label;
    std::optional<QString> action;
    std::function<void()> onTap; // runs instead of opening action; never serialised
    std::optional<QString> icon;
};

// The About page's link entries for the running platform, in order.
QList<MenuItemRecord> aboutLinkEntries();
// " (beta)" except on iOS and macOS.
QString aboutBetaTag();
// The text of a key in the app's en-US translation file, or the key itself when it has none.
QString translationOf(const QString& key);
// The about text with every backslash-n pair turned into a line break.
QString aboutPageText(const QString& translated);

// Opens a web address in an external application when the system can; returns whether it did.
bool openExternalUrl(const QUrl& url);
// Tests replace the system's opener (nullptr restores it).
void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener);
// openMenuItem: onTap when set, else the action's address.
void openMenuItem(const MenuItemRecord& item);

} // namespace tessary
