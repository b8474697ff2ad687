/*
 * Keeps one screen's location and opens it in the DriveState that all screens share. show() builds
 * the location from the screen kind and route arguments, keepLocation() copies back what changed
 * before another page takes over, and reopen() puts it in place again. The frame follows from the
 * screen and the location's kind. Set the screen name before show(), which builds the location
 * from it; setting services does not open anything by itself.
 */
#include "browser/screens/BrowserScreenState.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/FolderRouteArgs.h"
#include "browser/screens/LocationScreenState.h"
#include "browser/screens/ServicesBinding.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "core/FeatureUsageReporter.h"
#include "core/UsageFeature.h"
#include "platform/Logger.h"

#include <QMap>

namespace tessary {

namespace {

const QMap<QString, BrowserScreen>& screensByName()
{
    static const QMap<QString, BrowserScreen> names{
        {QStringLiteral("home"), BrowserScreen::home},       {QStringLiteral("folder"), BrowserScreen::folder},
        {QStringLiteral("trash"), BrowserScreen::trash},     {QStringLiteral("recent"), BrowserScreen::recent},
        {QStringLiteral("offline"), BrowserScreen::offline}, {QStringLiteral("sharedFiles"), BrowserScreen::sharedFiles},
        {QStringLiteral("picker"), BrowserScreen::picker}};
    return names;
}

bool isSubFolder(LocationKind kind)
{
    return kind == LocationKind::FolderLocation || kind == LocationKind::OfflineFolderLocation
           || kind == LocationKind::TrashFolderLocation;
}

} // namespace

// A subfolder gets no drawer, whichever screen shows it, while the drop target depends on the
// screen alone. Shared files and picker pages keep the all-false default.
BrowserScreenFrame browserScreenFrame(BrowserScreen screen, LocationKind kind)
{
    if (screen == BrowserScreen::sharedFiles || screen == BrowserScreen::picker)
        return {};
    const bool locationScreen = screen == BrowserScreen::home || screen == BrowserScreen::folder;
    return {!isSubFolder(kind), true, locationScreen};
}

BrowserScreenState::BrowserScreenState(QObject* parent) : QObject(parent) {}

// Defined here because the header only forward-declares LocationScreenState, and unique_ptr needs
// the complete type to delete it.
BrowserScreenState::~BrowserScreenState() = default;

void BrowserScreenState::setServices(Services* services)
{
    if (services_ == services)
        return;
    services_ = services;
    // The old handler was built from the previous services' parts, so it goes before a new one is
    // made; with null services none remains.
    dropHandler_.reset();
    if (services) {
        const BrowserParts& parts = browserPartsOf(*services);
        dropHandler_ = std::make_unique<LocationScreenState>(
            parts.driveState, FolderUploads(parts.transfers, parts.session, parts.usageReporter), parts.usageReporter);
    }
    Q_EMIT servicesChanged();
}

// Looks the name up by value, which works because each screen appears once in the map.
QString BrowserScreenState::screenName() const { return screensByName().key(screen_); }

void BrowserScreenState::setScreenName(const QString& name)
{
    const auto found = screensByName().constFind(name);
    // An unknown name leaves the earlier screen in place and signals nothing.
    if (found == screensByName().constEnd()) {
        instanceLogger().warning(QStringLiteral("No browser screen is named ") + name);
        return;
    }
    screen_ = *found;
    Q_EMIT frameChanged();
}

QObject* BrowserScreenState::dropHandler() const { return hasDropTarget() ? dropHandler_.get() : nullptr; }

BrowserScreenFrame BrowserScreenState::frame() const
{
    // Before show() has set a location the kind is assumed: a folder screen counts as a subfolder
    // and has no drawer, any other counts as a root.
    const LocationKind kind = location_ ? location_->kind
                              : screen_ == BrowserScreen::folder ? LocationKind::FolderLocation
                                                                 : LocationKind::RootLocation;
    return browserScreenFrame(screen_, kind);
}

std::optional<Location> BrowserScreenState::buildLocation(const QVariantMap& arguments) const
{
    Location location;
    switch (screen_) {
    case BrowserScreen::home: initRootLocation(location); break;
    case BrowserScreen::folder: return FolderRouteArgs::fromArguments(arguments);
    case BrowserScreen::picker:
        // Unlike a folder page, a picker page without a location in its arguments is valid and
        // starts at the root.
        if (std::optional<Location> folder = FolderRouteArgs::fromArguments(arguments))
            return folder;
        initRootLocation(location);
        break;
    case BrowserScreen::trash: initTrashRootLocation(location); break;
    case BrowserScreen::recent: initRecentLocation(location); break;
    case BrowserScreen::offline: initOfflineRootLocation(location); break;
    case BrowserScreen::sharedFiles:
        initSharedFilesLocation(location, arguments.value(QStringLiteral("manifestUrl")).toString());
        break;
    }
    return location;
}

void BrowserScreenState::show(const QVariantMap& arguments)
{
    // A failed build clears the previous location too, so a later reopen() does nothing.
    location_ = buildLocation(arguments);
    Q_EMIT frameChanged();
    if (!location_) {
        // The router refuses a folder route without its location, so only a caller's fault
        // lands here.
        instanceLogger().warning(QStringLiteral("A folder page was shown without the location it shows"));
        return;
    }
    // Reported here and not in open(), so returning to the page through reopen() is not counted as
    // another use.
    if (services_ && (screen_ == BrowserScreen::recent || screen_ == BrowserScreen::sharedFiles))
        startFeatureUseReport(browserPartsOf(*services_).usageReporter(), usageFeatureName(UsageFeature::recent));
    open();
}

void BrowserScreenState::reopen()
{
    if (location_)
        open();
}

// Callers must have checked location_, which is dereferenced below. Without services the location
// is still kept, and a later reopen() can open it.
void BrowserScreenState::open()
{
    if (!services_)
        return;
    // Only picker pages keep a pick going: any other screen back on top means the user left the
    // picker, whichever screen the move or copy was started from.
    if (screen_ != BrowserScreen::picker)
        services_->get<MoveCopyClipboard>().clear(false);
    services_->get<DriveState>().openLocation(*location_);
}

void BrowserScreenState::keepLocation()
{
    if (!services_ || !location_)
        return;
    const std::optional<Location>& shown = services_->get<DriveState>().location();
    // DriveState may already show another page's location, so kind and name must both match before
    // it replaces this one. Call this before the next page opens its own.
    if (shown && shown->kind == location_->kind && shown->name == location_->name)
        location_ = shown;
}

} // namespace tessary
