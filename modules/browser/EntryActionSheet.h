#pragma once

#include "browser/DriveContextAction.h"

#include <QColor>
#include <QList>
#include <QString>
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

// Opens the modal bottom sheet of the rows on the window of the root navigator
// (rootNavigatorKey) and completes with the tapped row's action, once the sheet has started to
// close; nothing when it is dismissed. Throws std::logic_error without a window, or when the
// sheet cannot be built.
QCoro::Task<std::optional<DriveContextAction>> chooseEntryAction(QList<EntryActionRow> rows);

} // namespace tessary
