#pragma once

#include "browser/screens/BrowserStateView.h"
#include "transfers/RemoteEntry.h"

#include <QList>
#include <QString>
#include <optional>

namespace tessary {

enum class LocationKind;

// The place of the selection bar's move button: absent, kept empty, or the button.
enum class SelectionMoveButton { none, empty, button };

// In the offline locations there is nothing; in the device albums and in the trash root of a
// profile with versioning (absent counts as on) the place stays empty; elsewhere the button.
SelectionMoveButton selectionMoveButton(LocationKind kind, std::optional<bool> supportVersioning);

// The state behind SelectionAppBar, the app bar while entries are selected: the count, the move
// button and the actions on the selection. Only selected ids whose entry EntryCache holds count.
class SelectionAppBarState : public BrowserStateView {
    Q_OBJECT
    Q_PROPERTY(bool active READ active NOTIFY changed)
    Q_PROPERTY(QString title READ title NOTIFY changed)
    // "none", "empty" or "button".
    Q_PROPERTY(QString moveButton READ moveButtonName NOTIFY changed)
    Q_PROPERTY(QString moveIcon READ moveIcon NOTIFY changed)
    Q_PROPERTY(QString moveTooltip READ moveTooltip NOTIFY changed)
public:
    using BrowserStateView::BrowserStateView;

    // Whether DriveState has a selection: MainAppBar shows this bar then.
    bool active() const;
    // ":count Selected", translated.
    QString title() const;
    QString moveButtonName() const;
    QString moveIcon() const;
    QString moveTooltip() const;
    // The selected entries found in EntryCache, in selection order.
    QList<RemoteEntry> selectedEntries() const;

    // The close button: the selection emptied, listeners notified.
    Q_INVOKABLE void close();
    Q_INVOKABLE void selectAll();
    // The move button: the move action for the selected entries, without the menu.
    Q_INVOKABLE void move();
    // The more-options button: the entry menu for the selected entries.
    Q_INVOKABLE void showActions();
};

} // namespace tessary
