#pragma once

#include "browser/screens/BrowserStateView.h"
#include "transfers/EntrySort.h"

#include <QString>
#include <QVariantList>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

class DriveState;

// "Name" for name; "Ascending" for asc (English; shown through translate).
QString entrySortColumnLabel(EntrySortColumn column);
QString entrySortDirectionLabel(EntrySortDirection direction);

// A row picked in the sort menu: a column or a direction; the other keeps its current value.
struct SortChoice {
    std::optional<EntrySortColumn> column;
    std::optional<EntrySortDirection> direction;
};

// The sort menu's choice: written onto the current location itself (so the location keeps it
// when the user comes back to it), then the listing is reloaded, even when nothing changed.
// Throws std::logic_error without a current location.
QCoro::Task<> applySortChoice(DriveState& driveState, SortChoice choice);

// The state behind the listing's toolbar (ListingToolbar, SortMenuButton, ListModeToggle).
class ListingToolbarState : public BrowserStateView {
    Q_OBJECT
    // No toolbar on search results.
    Q_PROPERTY(bool shown READ shown NOTIFY changed)
    Q_PROPERTY(QString columnLabel READ columnLabel NOTIFY changed)
    Q_PROPERTY(bool ascending READ ascending NOTIFY changed)
    // The sort menu, in order: each {kind: "header", "direction", "column" or "divider", value
    // (the enum value's name), label (translated), current (bool)}.
    Q_PROPERTY(QVariantList menuRows READ menuRows NOTIFY changed)
    Q_PROPERTY(bool grid READ grid NOTIFY changed)
    Q_PROPERTY(QString listModeTooltip READ listModeTooltip NOTIFY changed)
public:
    using BrowserStateView::BrowserStateView;

    bool shown() const;
    QString columnLabel() const;
    bool ascending() const;
    QVariantList menuRows() const;
    bool grid() const;
    QString listModeTooltip() const;

    // A menu row: kind "column" or "direction" and the value's name.
    Q_INVOKABLE void choose(const QString& kind, const QString& value);
    // Grid to list and back, stored in the settings.
    Q_INVOKABLE void toggleListMode();

private:
    EntrySortColumn column() const;
    EntrySortDirection direction() const;
};

} // namespace tessary
