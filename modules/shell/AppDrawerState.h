#pragma once

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <QVariantList>
#include <functional>

namespace tessary {

class ProfileSession;

// One entry of the navigation drawer: key names its action for AppDrawerState::open.
struct DrawerEntry {
    QString key;
    QString label; // translated
    QString glyph; // Material Icons name
};

// The drawer's entries for the running platform, top to bottom (the header, the divider and the
// storage tile are the view's own). Read at each opening, so a platform check at run time decides.
QList<DrawerEntry> drawerEntries();

// The two text lines of the drawer's profile header, shown as stored.
struct DrawerHeaderLines {
    QString first;
    QString second;
};

// The state behind the navigation drawer (AppDrawer.qml): its entries, the profile header and the
// entries' actions. The view builds a new one each time the drawer opens.
class AppDrawerState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QVariantList entries READ entries CONSTANT)
    Q_PROPERTY(bool hasProfile READ hasProfile CONSTANT)
    Q_PROPERTY(QString headerFirstLine READ headerFirstLine CONSTANT)
    Q_PROPERTY(QString headerSecondLine READ headerSecondLine CONSTANT)

public:
    // The app's sign-out once confirmed; it runs on after the drawer (and this state) are gone.
    using SignOut = std::function<QCoro::Task<>()>;

    AppDrawerState(const ProfileSession& session, SignOut signOut, QObject* parent = nullptr);

    QVariantList entries() const;
    bool hasProfile() const;
    QString headerFirstLine() const { return header_.first; }
    QString headerSecondLine() const { return header_.second; }

    // Runs the navigation of an entry (every entry but "signOut"); false for an unknown key.
    Q_INVOKABLE bool open(const QString& key);
    // The sign-out, once the user has confirmed it. A failure is shown in an error toast.
    Q_INVOKABLE void signOut();
    QCoro::Task<> runSignOut();

private:
    const ProfileSession& session_;
    SignOut signOut_;
    DrawerHeaderLines header_;
};

} // namespace tessary
