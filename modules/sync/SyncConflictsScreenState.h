#pragma once

#include <QObject>
#include <QVariantList>
#include <QCoro/QCoroTask>

namespace tessary {

class ProfileSession;
class SyncConflictsState;

// The state behind the sync conflicts screen (QML "SyncConflictsScreenState" of "Tessary.Sync"):
// the conflict rows as their tiles show them and the action each offers. Made by SyncScreens; the
// screen calls open() once when it is first built. The actions leave the list as it was: a
// resolved row shows until the screen is opened again.
class SyncConflictsScreenState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool loading READ loading NOTIFY changed)
    // One map per row: title, localPath, label, action ("", "delete" or "upload").
    Q_PROPERTY(QVariantList conflicts READ conflicts NOTIFY changed)

public:
    SyncConflictsScreenState(ProfileSession& session, SyncConflictsState& state, QObject* parent = nullptr);

    bool loading() const;
    QVariantList conflicts() const;

    Q_INVOKABLE void open();
    // Runs the action the row at index offers and toasts what it did.
    Q_INVOKABLE void resolve(int index);

Q_SIGNALS:
    void changed();

private:
    ProfileSession& session_;
    SyncConflictsState& state_;
};

} // namespace tessary
