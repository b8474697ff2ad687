/*
 * Feeds a listing view from DriveState, the clipboard, the settings and the entry cache, and turns
 * its taps, presses and scrolling into selection changes, opened entries and further loading.
 * Getters compute their answer at each call, and changed() tells the view to read them again.
 * Setting services fills the four pointers together; until then getters return neutral values and
 * the entry gestures do nothing. Opening an entry also needs a router and a location.
 */
#include "browser/screens/EntryListing.h"

#include "browser/listing/DriveState.h"
#include "browser/actions/EntryActionMenu.h"
#include "browser/listing/EntryCache.h"
#include "browser/search/EntryNameHighlight.h"
#include "browser/listing/EntryTapRule.h"
#include "browser/thumbnails/EntryThumbnailRule.h"
#include "browser/listing/FileTypeIcon.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/screens/OpenEntry.h"
#include "browser/listing/ReportedRun.h"
#include "core/AppSettings.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "core/RatingPrompt.h"
#include "core/ReleaseCheck.h"
#include "core/Router.h"
#include "core/UsageFeature.h"
#include "platform/Platform.h"

#include <QAbstractListModel>
#include <algorithm>

namespace tessary {

namespace {

QString bodyName(ListingBody body)
{
    switch (body) {
    case ListingBody::firstLoadSpinner: return QStringLiteral("firstLoadSpinner");
    case ListingBody::entries: return QStringLiteral("entries");
    case ListingBody::empty: return QStringLiteral("empty");
    case ListingBody::error: return QStringLiteral("error");
    }
    // The switch has no default, so a compiler can warn about an enumerator left out; this return
    // serves values outside the enum.
    return {};
}

QString thumbnailKindName(EntryThumbnailKind kind)
{
    switch (kind) {
    case EntryThumbnailKind::galleryAsset: return QStringLiteral("galleryAsset");
    case EntryThumbnailKind::fileTypeIcon: return QStringLiteral("fileTypeIcon");
    case EntryThumbnailKind::thumbnail: return QStringLiteral("thumbnail");
    }
    return {};
}

// An unknown name gives no size, which leaves the choice to fileTypeIcon.
std::optional<SvgFileTypeThumbSize> thumbSizeNamed(const QString& name)
{
    if (name == QLatin1String("tiny"))
        return SvgFileTypeThumbSize::tiny;
    if (name == QLatin1String("small"))
        return SvgFileTypeThumbSize::small;
    if (name == QLatin1String("big"))
        return SvgFileTypeThumbSize::big;
    return std::nullopt;
}

} // namespace

EntryListing::EntryListing(QObject* parent) : QObject(parent) {}

void EntryListing::setServices(Services* services)
{
    if (!binding_.rebind(services))
        return;
    // The pointers change before the signals below, so a view that reacts at once reads the new
    // services. With null services they are all cleared, and the getters fall back to their
    // neutral values.
    driveState_ = services ? &services->get<DriveState>() : nullptr;
    clipboard_ = services ? &services->get<MoveCopyClipboard>() : nullptr;
    settings_ = services ? &services->get<AppSettings>() : nullptr;
    entryCache_ = services ? &services->get<EntryCache>() : nullptr;
    if (services) {
        // loadStarted is connected as well because body() depends on loading(), which would
        // otherwise change without the view reading it again. The entry cache is not connected: it
        // serves only to look up entries for the action menu.
        binding_.keep({connect(driveState_, &DriveState::changed, this, &EntryListing::changed),
                       connect(driveState_, &DriveState::loadStarted, this, &EntryListing::changed),
                       connect(clipboard_, &MoveCopyClipboard::changed, this, &EntryListing::changed),
                       connect(settings_, &AppSettings::changed, this, &EntryListing::changed),
                       connect(driveState_, &DriveState::scrollToTopRequested, this,
                               &EntryListing::scrollToTopRequested)});
    }
    Q_EMIT servicesChanged();
    Q_EMIT changed();
}

QAbstractListModel* EntryListing::entries() const { return driveState_ ? driveState_->entryModel() : nullptr; }

// Callers must have checked driveState_. One snapshot feeds the listing body, the album body and
// the load-more row, so all three judge the same state.
ListingBodyInput EntryListing::bodyInput() const
{
    return {driveState_->pageApplied(), driveState_->loading(), driveState_->lastError().has_value(),
            !driveState_->entries().isEmpty()};
}

QString EntryListing::body() const { return driveState_ ? bodyName(listingBody(bodyInput())) : QString(); }

QString EntryListing::albumBody() const { return driveState_ ? bodyName(albumListingBody(bodyInput())) : QString(); }

bool EntryListing::loadingMore() const { return driveState_ && showsLoadMore(bodyInput()); }

bool EntryListing::grid() const { return settings_ && settings_->fileListMode() == FileListMode::Grid; }

bool EntryListing::picking() const { return clipboard_ && clipboard_->picking(); }

bool EntryListing::hasSelection() const { return driveState_ && !driveState_->selection().isEmpty(); }

// Read through Qt's property system to get the kind as text. The name must match DriveState's
// property: an unknown one gives an invalid QVariant, and so an empty string without any error.
QString EntryListing::locationKind() const
{
    return driveState_ ? driveState_->property("locationKind").toString() : QString();
}

QString EntryListing::searchQuery() const
{
    // The kind is checked first, so other locations give an empty query. A search location without
    // a "query" value does the same.
    if (!driveState_ || !driveState_->location() || driveState_->location()->kind != LocationKind::SearchResultsLocation)
        return {};
    return driveState_->location()->query.value(QStringLiteral("query")).value_or(QString());
}

// The empty-view getters dereference the location on the strength of this check alone, so it must
// keep covering both the pointer and the location.
bool EntryListing::hasEmptyView() const { return driveState_ && driveState_->location().has_value(); }

QString EntryListing::emptyTitle() const
{
    if (!hasEmptyView())
        return {};
    const Location& location = *driveState_->location();
    if (!picking())
        return location.emptyTitle;
    // The root shown in the picker has no folder entry; it is "All Files" there, as in the
    // picker's title.
    return location.folderEntry ? location.folderEntry->name.value_or(QString()) : QStringLiteral("All Files");
}

QString EntryListing::emptyMessage() const
{
    if (!hasEmptyView())
        return {};
    // While picking, the hint is about the footer buttons, whatever location is shown.
    return picking() ? QStringLiteral("Use buttons bellow to move or copy files here.") : driveState_->location()->emptyHint;
}

QUrl EntryListing::emptyIcon() const
{
    return hasEmptyView() ? browserIconSource(QStringLiteral("assets/icons/") + driveState_->location()->icon) : QUrl();
}

// The three error getters each derive their content from the current lastError(), so they become
// empty once it is cleared.
QString EntryListing::errorTitle() const
{
    return driveState_ && driveState_->lastError() ? errorViewContent(*driveState_->lastError()).title : QString();
}

QString EntryListing::errorMessage() const
{
    return driveState_ && driveState_->lastError() ? errorViewContent(*driveState_->lastError()).message : QString();
}

QUrl EntryListing::errorIcon() const
{
    return driveState_ && driveState_->lastError() ? errorViewContent(*driveState_->lastError()).icon : QUrl();
}

bool EntryListing::appleSpinner() const { return Platform::showsAppleActivityIndicator(); }

QString EntryListing::nameMarkup(const QString& name, const QString& query, const QColor& color) const
{
    return highlightedNameMarkup(name, query, color);
}

QString EntryListing::thumbnailKind(const QString& type, const QString&) const
{
    // Without services the view still gets a drawable kind, the plain file type icon.
    if (!driveState_)
        return thumbnailKindName(EntryThumbnailKind::fileTypeIcon);
    const auto& location = driveState_->location();
    const std::optional<StorageProfile> profile = driveState_->locationProfile();
    // A missing location or profile is passed on as nullopt, leaving entryThumbnailKind to decide;
    // a missing profile is thus not treated as one without versioning.
    return thumbnailKindName(entryThumbnailKind(location ? std::optional<LocationKind>(location->kind) : std::nullopt,
                                                type, profile ? profile->supportVersioning : std::nullopt));
}

QUrl EntryListing::fileTypeIconSource(const QString& type) const { return fileTypeIcon(type).source(); }

int EntryListing::fileTypeIconDimension(const QString& size) const
{
    // Only the dimension is used, so no type is given.
    return fileTypeIcon(std::nullopt, thumbSizeNamed(size)).dimension;
}

// Searches the loaded entries in order and returns a copy, which does not depend on the list
// staying as it is. An entry that has left the listing gives nullopt, and a tap on it then does
// nothing.
std::optional<RemoteEntry> EntryListing::entryById(const QString& id) const
{
    if (!driveState_)
        return std::nullopt;
    for (const RemoteEntry& entry : driveState_->entries())
        if (entry.id == id)
            return entry;
    return std::nullopt;
}

// Dereferences driveState_ unchecked, so callers test it first, as tap() and longPress() do. The
// current selection decides the new state: a selected id is deselected, any other is selected.
void EntryListing::toggleSelection(const QString& id)
{
    const auto& location = driveState_->location();
    if (!canToggleSelection(location ? std::optional<LocationKind>(location->kind) : std::nullopt, picking()))
        return;
    driveState_->setEntrySelected(id, !driveState_->selection().contains(id));
}

void EntryListing::tap(const QString& id, int modifiers, bool row)
{
    if (!driveState_)
        return;
    // The modifiers arrive as a plain int and are turned back into Qt flags here. A row and a tile
    // can give different outcomes for the same keys, hence the source.
    switch (entryTapOutcome(Qt::KeyboardModifiers(modifiers), row ? EntryTapSource::row : EntryTapSource::tile)) {
    case EntryTapOutcome::reportAndToggleSelection:
        // The report starts before the toggle, so the use counts even where the location refuses
        // the selection.
        startFeatureUseReport(browserPartsOf(*binding_.services()).usageReporter(), usageFeatureName(UsageFeature::ctrlcSelection));
        toggleSelection(id);
        return;
    case EntryTapOutcome::toggleSelection:
        toggleSelection(id);
        return;
    case EntryTapOutcome::open:
        if (const std::optional<RemoteEntry> entry = entryById(id))
            open(*entry);
        return;
    }
}

void EntryListing::longPress(const QString& id)
{
    if (driveState_)
        toggleSelection(id);
}

// Takes the state wanted instead of flipping the current one, as a checkbox already knows its new
// value.
void EntryListing::setChecked(const QString& id, bool checked)
{
    if (driveState_)
        driveState_->setEntrySelected(id, checked);
}

// Reached from tap(), which has checked driveState_; only the router and the location remain to be
// tested.
void EntryListing::open(const RemoteEntry& entry)
{
    Router* router = ActiveRouter::instance().router();
    if (!router || !driveState_->location())
        return;
    runReporting(openEntry(EntryActionContext{browserPartsOf(*binding_.services()), *router, *driveState_->location()}, entry),
                 QStringLiteral("Opening ") + entry.id);
}

void EntryListing::showActions(const QString& id)
{
    Router* router = ActiveRouter::instance().router();
    // The entry comes from the cache, not from the loaded listing that entryById() searches. The
    // cache and driveState_ are set together, so a found entry also means that driveState_ is not
    // null.
    const std::optional<RemoteEntry> entry = entryCache_ ? entryCache_->get(id) : std::nullopt;
    if (!router || !entry || !driveState_->location())
        return;
    // The menu runs the picked action and reports its failure itself.
    showEntryActions({*entry}, EntryActionContext{browserPartsOf(*binding_.services()), *router, *driveState_->location()});
}

void EntryListing::retry()
{
    // reload() returns a task, and runReporting takes it along with the text that describes the
    // work.
    if (driveState_)
        runReporting(driveState_->reload(), QStringLiteral("Reloading the listing"));
}

// Uses only application-wide instances, so it works before services are set.
void EntryListing::startBrowsing()
{
    ReleaseCheck::instance().schedule();
    RatingPrompt::instance().maybeShow();
}

void EntryListing::scrolled(double extentLeft)
{
    // A view that has not laid out its rows yet has nothing to report.
    if (driveState_ && !driveState_->entries().isEmpty())
        driveState_->onScrollNearEnd(std::max(0.0, extentLeft));
}

} // namespace tessary
