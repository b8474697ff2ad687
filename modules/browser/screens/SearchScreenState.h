#pragma once

#include "browser/listing/Location.h"

#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariantList>
#include <optional>

namespace tessary {

class DriveState;
class SearchIndex;
struct BrowserParts;

// The state behind the search screen (QML "SearchScreenState" of "Tessary.Browser"): the screen's
// own SearchResultsLocation and what the screen shows of it (the field's hint, the clear button,
// the type picker or the selected type), the index's rebuilding flag, and what the field, the
// buttons and the chips do. It reads DriveState, SearchIndex and the move/copy clipboard of the
// parts it is made with.
class SearchScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool rebuilding READ rebuilding NOTIFY changed)
    Q_PROPERTY(QString fieldHint READ fieldHint NOTIFY changed)
    Q_PROPERTY(bool hasQuery READ hasQuery NOTIFY changed)
    Q_PROPERTY(bool showsPicker READ showsPicker NOTIFY changed)
    // The selected kind, "" without one; its chip shows the kind's tiny icon.
    Q_PROPERTY(QString type READ type NOTIFY changed)
    Q_PROPERTY(QUrl typeIcon READ typeIcon NOTIFY changed)
    // The picker's chips in order: {kind, label, icon}.
    Q_PROPERTY(QVariantList fileTypes READ fileTypes CONSTANT)
    // The rebuild indicator is the system's activity indicator where the platform has one.
    Q_PROPERTY(bool appleSpinner READ appleSpinner CONSTANT)
public:
    // Texts of more characters than this search as they are typed; shorter ones on submit only.
    static constexpr int shortestTypedQuery = 3;

    SearchScreenState(BrowserParts& parts, QObject* parent = nullptr);

    bool rebuilding() const;
    QString fieldHint() const;
    bool hasQuery() const;
    bool showsPicker() const;
    QString type() const;
    QUrl typeIcon() const;
    QVariantList fileTypes() const;
    bool appleSpinner() const;

    // The screen is first shown: keeps the active profile's refresh time for the prompt and opens
    // a new search results location.
    Q_INVOKABLE void open();
    // After the first frame: offers to build or refresh the index when it needs it.
    Q_INVOKABLE void prompt();
    // The page is on top again after the one above it was popped: the search's own location
    // comes back, with its query and type, and a move or copy pick started from it ends.
    Q_INVOKABLE void reopen();
    // The field's text changed, or was submitted.
    Q_INVOKABLE void edit(const QString& text);
    Q_INVOKABLE void submit(const QString& text);
    // The clear button: the query goes and the results with it (the screen empties the field).
    Q_INVOKABLE void clearQuery();
    // A picker chip, and the selected chip's delete button.
    Q_INVOKABLE void pickType(const QString& kind);
    Q_INVOKABLE void clearType();
    // The refresh button.
    Q_INVOKABLE void rebuild();

Q_SIGNALS:
    void changed();

private:
    // The screen's own location. The browser state holds a copy of it while it shows it, and
    // the screen's changes go to both, so the screen can bring it back after a folder or a
    // preview opened from its results, or another search page, showed another location.
    const Location* searchLocation() const;
    // Whether the browser state shows the screen's location (a search with the same query).
    bool showsOwnLocation() const;
    void followDriveState();
    void setParam(const QString& key, const std::optional<QString>& value, bool reload = true);

    BrowserParts& parts_;
    DriveState& driveState_;
    SearchIndex& searchIndex_;
    std::optional<Location> location_;
    std::optional<qint64> refreshTime_;
    bool opened_ = false;
};

} // namespace tessary
