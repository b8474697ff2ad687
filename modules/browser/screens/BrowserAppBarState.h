#pragma once

#include "browser/screens/BrowserStateView.h"

#include <QString>
#include <QStringList>

namespace tessary {

enum class LocationKind;

// The app bar's actions for a location of that kind, left to right: "info" on a received share;
// none on the offline locations; "backup" and "albums" on the device albums; "add" and "search"
// everywhere else.
QStringList browserAppBarActions(LocationKind kind);

// The state behind BrowserAppBar: the title of the location shown and its buttons.
class BrowserAppBarState : public BrowserStateView {
    Q_OBJECT
    Q_PROPERTY(QString title READ title NOTIFY changed)
    Q_PROPERTY(QStringList actions READ actions NOTIFY changed)
public:
    using BrowserStateView::BrowserStateView;

    // The location's title, translated for the locations that are not a folder; "" without one.
    QString title() const;
    QStringList actions() const;

    Q_INVOKABLE void openSearch() const;
    Q_INVOKABLE void openAbout() const;
    // The media backup page.
    Q_INVOKABLE void openBackupPage() const;
    // The add-content menu for the folder shown; a failure to open it is logged and shown.
    Q_INVOKABLE void openAddContent() const;
};

} // namespace tessary
