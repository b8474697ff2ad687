#include "browser/screens/SearchScreenState.h"

#include "browser/listing/BrowserParts.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/FileTypeIcon.h"
#include "browser/editing/MoveCopyClipboard.h"
#include "browser/search/SearchIndex.h"
#include "browser/search/SearchIndexPrompt.h"
#include "core/CrashReporter.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"

namespace tessary {

namespace {

const QString queryKey = QStringLiteral("query");
const QString typeKey = QStringLiteral("type");

} // namespace

SearchScreenState::SearchScreenState(BrowserParts& parts, QObject* parent)
    : QObject(parent), parts_(parts), driveState_(parts.driveState), searchIndex_(parts.searchIndex)
{
    connect(&driveState_, &DriveState::changed, this, &SearchScreenState::followDriveState);
    connect(&searchIndex_, &SearchIndex::changed, this, &SearchScreenState::changed);
}

const Location* SearchScreenState::searchLocation() const { return location_ ? &*location_ : nullptr; }

bool SearchScreenState::showsOwnLocation() const
{
    if (!location_ || !driveState_.location())
        return false;
    const Location& shown = *driveState_.location();
    return shown.kind == LocationKind::SearchResultsLocation && shown.query == location_->query;
}

void SearchScreenState::followDriveState()
{
    // The picker stands in for the listing; what a load without query or type found (the root's
    // rows) is no result to keep.
    if (showsPicker() && showsOwnLocation())
        driveState_.resetListing();
    Q_EMIT changed();
}

bool SearchScreenState::rebuilding() const { return searchIndex_.rebuilding(); }

QString SearchScreenState::fieldHint() const
{
    const Location* location = searchLocation();
    if (location && location->folderEntry)
        return QStringLiteral("Search in ") + location->folderEntry->name.value_or(QString());
    return QStringLiteral("Search");
}

bool SearchScreenState::hasQuery() const
{
    const Location* location = searchLocation();
    return location && location->query.value(queryKey).has_value();
}

bool SearchScreenState::showsPicker() const
{
    const Location* location = searchLocation();
    return location && !location->query.value(queryKey) && !location->query.value(typeKey) && !location->folderEntry;
}

QString SearchScreenState::type() const
{
    const Location* location = searchLocation();
    return location ? location->query.value(typeKey).value_or(QString()) : QString();
}

QUrl SearchScreenState::typeIcon() const
{
    return type().isEmpty() ? QUrl() : fileTypeIcon(type(), SvgFileTypeThumbSize::tiny).source();
}

QVariantList SearchScreenState::fileTypes() const
{
    QVariantList chips;
    for (const auto& [kind, label] : fileTypeNames())
        chips.append(QVariantMap{{QStringLiteral("kind"), kind},
                                 {QStringLiteral("label"), label},
                                 {QStringLiteral("icon"), fileTypeIcon(kind, SvgFileTypeThumbSize::small).source()}});
    return chips;
}

bool SearchScreenState::appleSpinner() const { return Platform::showsAppleActivityIndicator(); }

void SearchScreenState::open()
{
    if (opened_)
        return;
    opened_ = true;
    // The screen's route needs a profile; without one there is no index to ask about.
    if (const std::optional<StorageProfile> profile = activeProfileOrNull())
        refreshTime_ = SearchIndex::readRefreshTime(*profile);
    Location location;
    initSearchResultsLocation(location);
    location_ = location;
    driveState_.openLocation(std::move(location));
    followDriveState();
}

void SearchScreenState::prompt()
{
    if (!activeProfileOrNull())
        return;
    startReported(QStringLiteral("The search index prompt"), askAboutSearchIndex(searchIndex_, refreshTime_));
}

void SearchScreenState::reopen()
{
    if (!location_)
        return;
    // Back from a destination picker opened on a result: the pick ends here.
    parts_.clipboard().clear(false);
    driveState_.openLocation(*location_);
}

void SearchScreenState::edit(const QString& text)
{
    if (text.size() >= shortestTypedQuery)
        setParam(queryKey, text);
}

void SearchScreenState::submit(const QString& text) { setParam(queryKey, text); }
void SearchScreenState::clearQuery() { setParam(queryKey, std::nullopt); }
void SearchScreenState::pickType(const QString& kind) { setParam(typeKey, kind); }
// The results of the type stay until the next search: only the chip goes.
void SearchScreenState::clearType() { setParam(typeKey, std::nullopt, false); }

// Only the search's own location takes its parameters; a page above it may show another one.
void SearchScreenState::setParam(const QString& key, const std::optional<QString>& value, bool reload)
{
    if (!showsOwnLocation())
        return;
    // As the browser state does: an unchanged value is no change, so both copies stay alike.
    if (location_->query.value(key) != value)
        location_->query.set(key, value);
    driveState_.setQueryParam(key, value, reload);
}

void SearchScreenState::rebuild()
{
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    if (profile)
        startReported(QStringLiteral("The search index rebuild"), searchIndex_.rebuild(*profile));
}

} // namespace tessary
