/*
 * Turns the current location's sort order and the list mode setting into what the toolbar
 * displays, and the user's picks back into changes of them. menuRows() gives each choice a kind
 * and a value name; choose() reads that pair back into a SortChoice, and applySortChoice()
 * completes it from the location before sorting. While the drive state, location or settings are
 * absent, the getters fall back to name, ascending and list.
 */
#include "browser/screens/ListingToolbarState.h"

#include "browser/listing/DriveState.h"
#include "browser/listing/ReportedRun.h"
#include "core/AppSettings.h"
#include "core/Translate.h"

#include <stdexcept>

namespace tessary {

namespace {

QVariantMap menuRow(const QString& kind, const QString& value, const QString& label, bool current)
{
    return {{QStringLiteral("kind"), kind}, {QStringLiteral("value"), value},
            {QStringLiteral("label"), translate(label)}, {QStringLiteral("current"), current}};
}

QCoro::Task<> setListMode(AppSettings& settings, FileListMode mode)
{
    co_await settings.setFileListMode(mode);
}

} // namespace

QString entrySortColumnLabel(EntrySortColumn column)
{
    switch (column) {
    case EntrySortColumn::name: return QStringLiteral("Name");
    }
    // Reached for a value without a case above; its label is then empty.
    return {};
}

QString entrySortDirectionLabel(EntrySortDirection direction)
{
    switch (direction) {
    case EntrySortDirection::asc: return QStringLiteral("Ascending");
    }
    return {};
}

QCoro::Task<> applySortChoice(DriveState& driveState, SortChoice choice)
{
    const std::optional<Location>& location = driveState.location();
    if (!location)
        throw std::logic_error("Sorting needs a current location");
    // Fills the half the pick left open. Picking the column "name" leaves direction empty, so the
    // location's own direction is passed along with it. Both results are copies, so nothing is
    // read through the location reference once the sort is under way.
    const EntrySortColumn column = choice.column.value_or(location->sortColumn);
    const EntrySortDirection direction = choice.direction.value_or(location->sortDirection);
    co_await driveState.sortListing(column, direction);
}

bool ListingToolbarState::shown() const
{
    // The toolbar also counts as shown while no drive state or location exists yet; only a known
    // search results location hides it.
    return !driveState() || !driveState()->location()
           || driveState()->location()->kind != LocationKind::SearchResultsLocation;
}

EntrySortColumn ListingToolbarState::column() const
{
    return driveState() && driveState()->location() ? driveState()->location()->sortColumn : EntrySortColumn::name;
}

EntrySortDirection ListingToolbarState::direction() const
{
    return driveState() && driveState()->location() ? driveState()->location()->sortDirection : EntrySortDirection::asc;
}

QString ListingToolbarState::columnLabel() const { return translate(entrySortColumnLabel(column())); }

bool ListingToolbarState::ascending() const { return direction() == EntrySortDirection::asc; }

QVariantList ListingToolbarState::menuRows() const
{
    const QString header = QStringLiteral("header");
    // Five rows result: the DIRECTION header, ascending, a divider, the SORT BY header and name.
    // For a location sorted by name ascending, the second and the fifth are marked current.
    QVariantList rows{menuRow(header, {}, QStringLiteral("DIRECTION"), false)};
    for (const EntrySortDirection value : {EntrySortDirection::asc})
        rows.append(menuRow(QStringLiteral("direction"), entrySortDirectionName(value), entrySortDirectionLabel(value),
                            value == direction()));
    rows.append(menuRow(QStringLiteral("divider"), {}, {}, false));
    rows.append(menuRow(header, {}, QStringLiteral("SORT BY"), false));
    for (const EntrySortColumn value : {EntrySortColumn::name})
        rows.append(menuRow(QStringLiteral("column"), entrySortColumnName(value), entrySortColumnLabel(value),
                            value == column()));
    return rows;
}

bool ListingToolbarState::grid() const { return settings() && settings()->fileListMode() == FileListMode::Grid; }

QString ListingToolbarState::listModeTooltip() const
{
    // Names the mode a click switches to, not the one in use.
    return translate(grid() ? QStringLiteral("View as list") : QStringLiteral("View as grid"));
}

void ListingToolbarState::choose(const QString& kind, const QString& value)
{
    // Tested before applySortChoice(), which throws when there is no location.
    if (!driveState() || !driveState()->location())
        return;
    SortChoice choice;
    if (kind == QLatin1String("column"))
        choice.column = entrySortColumnFromName(value);
    else if (kind == QLatin1String("direction"))
        choice.direction = entrySortDirectionFromName(value);
    if (!choice.column && !choice.direction)
        return; // headers and the divider are not choices
    runReporting(applySortChoice(*driveState(), choice), QStringLiteral("Sorting the listing"));
}

void ListingToolbarState::toggleListMode()
{
    // The new mode is the opposite of what grid() reads at the click; without settings nothing is
    // stored.
    if (settings())
        runReporting(setListMode(*settings(), grid() ? FileListMode::List : FileListMode::Grid),
                     QStringLiteral("Switching the listing's layout"));
}

} // namespace tessary
