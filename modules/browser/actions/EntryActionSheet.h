#pragma once

#include "browser/listing/DriveContextAction.h"
#include "transfers/RemoteEntry.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// One row of the entry menu.
struct EntryActionRow {
    DriveContextAction action;
    QString icon;  // a Material Icons glyph name
    QString label; // as shown, already translated
    std::optional<QColor> iconColor;
};

// What the sheet's header says of the entries: one entry's name and small file-type icon, or
// ":count Items" (translated) for any other count.
struct SelectionSummary {
    int count = 0;
    QString name;    // one entry only
    QUrl icon;       // one entry only
    int iconSize = 0;
    QString text;    // any other count

    static SelectionSummary of(const QList<RemoteEntry>& entries);
};

// Opens the modal bottom sheet (EntryMenuSheet: the summary of the entries over the rows) on the
// window of the root navigator (rootNavigatorKey) and completes with the tapped row's action,
// once the sheet has started to close; nothing when it is dismissed. Throws std::logic_error
// without a window, or when the sheet cannot be built.
QCoro::Task<std::optional<DriveContextAction>> chooseEntryAction(QList<RemoteEntry> entries, QList<EntryActionRow> rows);

// The same sheet for rows of any kind of action (sheetRowValue): completes with the tapped row's
// action value, nothing when dismissed.
// The summary (SelectionSummary's fields) heads the rows; without one there is no header.
QCoro::Task<std::optional<int>> chooseSheetRow(QVariantList rows, QVariantMap summary = {});
// One row of chooseSheetRow: the action's value and name (the row is "entryAction_" + name), its
// glyph, its label as shown, and its icon colour (the theme's when absent).
QVariantMap sheetRowValue(int action, const QString& name, const QString& icon, const QString& label,
                          const std::optional<QColor>& iconColor = std::nullopt);

} // namespace tessary
