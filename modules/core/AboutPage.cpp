/*
 * Builds the About page's link list and text, and opens addresses outside the app. An entry
 * carries either an address or a callback, and openMenuItem decides which one runs; both ways end
 * in openExternalUrl, the one place that reaches the system or the opener set by tests. The texts
 * come from the translation file in the app's resources.
 */
#include "core/AboutPage.h"

#include "platform/Platform.h"

#include <QDesktopServices>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>

namespace tessary {

namespace {

std::function<bool(const QUrl&)>& urlOpener()
{
    static std::function<bool(const QUrl&)> opener;
    return opener;
}

// The empty third field leaves onTap unset, so openMenuItem falls through to the address.
MenuItemRecord link(const QString& label, const QString& action, const QString& icon)
{
    return MenuItemRecord{label, action, {}, icon};
}

// Used by the "Rate us" entry, which aboutLinkEntries adds only where there is a store; the two
// cases that break share the Windows Store address below.
QUrl storeListing()
{
    switch (Platform::appStore()) {
    case AppStore::apple: return QUrl(QStringLiteral("https://apps.apple.com/app/id0000000000?action=write-review"));
    case AppStore::googlePlay: return QUrl(QStringLiteral("https://play.google.com/store/apps/details?id=app.tessary"));
    case AppStore::microsoft:
    case AppStore::none: break;
    }
    return QUrl(QStringLiteral("ms-windows-store://review/?ProductId=0000000000"));
}

} // namespace

QUrl websitePage(const QString& path)
{
    return QUrl(appLinks::website + path);
}

// Order matters: AppCore::openAboutLink picks an entry by its position in this list. With a store,
// "Rate us" takes index 1 and "Discord" moves to 2; without one, "Discord" is at 1.
QList<MenuItemRecord> aboutLinkEntries()
{
    QList<MenuItemRecord> entries{link(QStringLiteral("Website"), appLinks::website, QStringLiteral("public"))};
    if (Platform::appStore() != AppStore::none)
        entries.append(MenuItemRecord{QStringLiteral("Rate us"), std::nullopt,
                                      [] { openExternalUrl(storeListing()); }, QStringLiteral("star")});
    entries.append(link(QStringLiteral("Discord"), appLinks::discord, QStringLiteral("forum")));
    entries.append(link(QStringLiteral("Contact"), appLinks::website + QStringLiteral("/feedback"), QStringLiteral("mail")));
    entries.append(link(QStringLiteral("Roadmap"), appLinks::roadmap, QStringLiteral("map")));
    entries.append(link(QStringLiteral("Bug report"), appLinks::issueTracker, QStringLiteral("bug_report")));
    return entries;
}

QString aboutBetaTag()
{
    return Platform::marksReleaseAsBeta() ? QStringLiteral(" (beta)") : QString();
}

// Reads and parses the file on each call, with nothing cached. Unparsable JSON gives an empty
// object, so that case, like a missing key or a value that is not a string, returns the key.
QString translationOf(const QString& key)
{
    QFile file(QStringLiteral(":/qml/core/assets/i18n/en-US.json"));
    if (!file.open(QIODevice::ReadOnly))
        return key;
    const QJsonValue value = QJsonDocument::fromJson(file.readAll()).object().value(key);
    return value.isString() ? value.toString() : key;
}

QString aboutPageText(const QString& translated)
{
    QString text = translated;
    // The C++ literal "\\n" is two characters, a backslash and an n, which is what JSON text
    // written with a doubled backslash holds after parsing.
    return text.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
}

// Validity is tested before the opener is chosen, so a test's opener sees only valid addresses; an
// empty QUrl returns false here.
bool openExternalUrl(const QUrl& url)
{
    if (!url.isValid())
        return false;
    if (urlOpener())
        return urlOpener()(url);
    return QDesktopServices::openUrl(url);
}

void setUrlOpenerForTesting(std::function<bool(const QUrl&)> opener)
{
    urlOpener() = std::move(opener);
}

// An entry with neither a callback nor an address does nothing.
void openMenuItem(const MenuItemRecord& item)
{
    if (item.onTap) {
        item.onTap();
        return;
    }
    if (item.action)
        openExternalUrl(QUrl(*item.action));
}

} // namespace tessary
