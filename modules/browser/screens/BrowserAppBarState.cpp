/*
 * Supplies the app bar with a title and button names, both worked out afresh from DriveState's
 * location at each read, and carries out the buttons' actions. The base class signals when to read
 * them again. Search, about and backup need only the active router, while the add-content menu
 * needs a full action context. When what an action needs is absent, it does nothing.
 */
#include "browser/screens/BrowserAppBarState.h"

#include "browser/listing/BrowserParts.h"
#include "browser/listing/DriveState.h"
#include "browser/uploads/AddContentSheet.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "core/Translate.h"
#include "platform/Logger.h"

namespace tessary {

namespace {

void push(const QString& location)
{
    if (Router* router = ActiveRouter::instance().router())
        router->push(location);
}

} // namespace

QStringList browserAppBarActions(LocationKind kind)
{
    // Location kinds without a case of their own, new ones included, get add and search through
    // the default.
    switch (kind) {
    case LocationKind::SharedFilesLocation: return {QStringLiteral("info")};
    case LocationKind::OfflineRootLocation:
    case LocationKind::OfflineFolderLocation: return {};
    case LocationKind::DeviceAlbumsLocation: return {QStringLiteral("backup"), QStringLiteral("albums")};
    default: return {QStringLiteral("add"), QStringLiteral("search")};
    }
}

QString BrowserAppBarState::title() const
{
    if (!driveState() || !driveState()->location())
        return {};
    const Location& location = *driveState()->location();
    // Folder names are the user's own and stay as they are.
    return location.folderEntry ? location.title : translate(location.title);
}

QStringList BrowserAppBarState::actions() const
{
    if (!driveState() || !driveState()->location())
        return {};
    return browserAppBarActions(driveState()->location()->kind);
}

void BrowserAppBarState::openSearch() const
{
    if (Router* router = ActiveRouter::instance().router())
        router->pushNamed(QStringLiteral("search"));
}

void BrowserAppBarState::openAbout() const { push(QStringLiteral("/about")); }

void BrowserAppBarState::openBackupPage() const { push(QStringLiteral("/backupController")); }

void BrowserAppBarState::openAddContent() const
{
    const std::optional<EntryActionContext> context = actionContext();
    if (!context)
        return;
    // Catches only what is thrown while the sheet is being set up and opened, before
    // showAddContentSheet returns. The same text goes to the log and the toast.
    try {
        showAddContentSheet(context->parts.contentUploads(), *context, appEntryCreation());
    } catch (const std::exception& error) {
        const QString failure = QString::fromUtf8(error.what());
        instanceLogger().warning(QStringLiteral("The add-content menu failed: ") + failure);
        showErrorToast(failure);
    }
}

} // namespace tessary
