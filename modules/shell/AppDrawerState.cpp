/*
 * Keeps the drawer's entries in one table that serves both the list the view shows and the action
 * behind a tapped key, so an entry hidden on this platform can't be opened by its key either. The
 * header lines are copied from the active profile at construction, while hasProfile asks the
 * session at each call. Sign-out takes its own path, through the function given to the constructor
 * and not through the router.
 */
#include "shell/AppDrawerState.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "core/Translate.h"
#include "platform/Platform.h"
#include "storage/ProfileSession.h"

#include <QVariantMap>

namespace tessary {

namespace {

// At most one of routeName and location is set. Both are null for "signOut", which has no page to
// open.
struct EntryDef {
    const char* key;
    const char* label;
    const char* glyph;
    // The platform capability the entry belongs to; none for an entry shown everywhere.
    bool (*shownWhen)();
    // How the entry navigates: a route name (pushed by name) or a location (pushed).
    const char* routeName;
    const char* location;
};

// Built once, at the first call, and kept in display order. Labels stay untranslated here and are
// translated whenever the entries are listed.
const QList<EntryDef>& entryTable()
{
    static const QList<EntryDef> table{
        {"transfers", "Transfers", "swap_vert", nullptr, "transfers", nullptr},
        {"sync", "Sync settings", "sync", &Platform::runsFolderSync, nullptr, "/sync"},
        {"settings", "Settings", "settings", nullptr, "settings", nullptr},
        {"backup", "Media backup", "backup", &Platform::runsMediaBackup, nullptr, "/backupController"},
        // The phone's bottom bar has no room for the trash.
        {"trash", "Trash", "delete", &Platform::usesPhoneNavigation, nullptr, "/trash"},
        {"about", "About", "info", nullptr, nullptr, "/about"},
        {"signOut", "Sign out", "logout", nullptr, nullptr, nullptr},
        {"profiles", "Switch profile", "switch_account", nullptr, nullptr, "/profiles"},
    };
    return table;
}

bool shownHere(const EntryDef& def)
{
    return !def.shownWhen || def.shownWhen();
}

// The second line is the account's email for a managed profile and the host for others. A missing
// value gives an empty line, so a managed profile without an email shows its bucket name alone.
DrawerHeaderLines headerLinesOf(const StorageProfile& profile)
{
    if (profile.managedUserId)
        return {profile.bucketName, profile.managedUserEmail.value_or(QString())};
    return {profile.bucketName, profile.host.value_or(QString())};
}

} // namespace

QList<DrawerEntry> drawerEntries()
{
    QList<DrawerEntry> entries;
    for (const EntryDef& def : entryTable())
        if (shownHere(def))
            entries.append({QString::fromLatin1(def.key), translate(QString::fromLatin1(def.label)),
                            QString::fromLatin1(def.glyph)});
    return entries;
}

AppDrawerState::AppDrawerState(const ProfileSession& session, SignOut signOut, QObject* parent)
    : QObject(parent), session_(session), signOut_(std::move(signOut))
{
    // Without an active profile both header lines stay empty.
    if (const std::optional<StorageProfile>& profile = session_.activeProfile())
        header_ = headerLinesOf(*profile);
}

QVariantList AppDrawerState::entries() const
{
    QVariantList list;
    for (const DrawerEntry& entry : drawerEntries())
        list.append(QVariantMap{{QStringLiteral("key"), entry.key},
                                {QStringLiteral("label"), entry.label},
                                {QStringLiteral("glyph"), entry.glyph}});
    return list;
}

bool AppDrawerState::hasProfile() const
{
    return session_.activeProfile().has_value();
}

bool AppDrawerState::open(const QString& key)
{
    Router* router = ActiveRouter::instance().router();
    for (const EntryDef& def : entryTable()) {
        // Skips entries with another key, entries hidden here and entries without a target. So
        // "sync" where folder sync doesn't run, "signOut" and an unknown key all reach the final
        // return false.
        if (key != QLatin1String(def.key) || !shownHere(def) || !(def.routeName || def.location))
            continue;
        // Without an active router a known key also gives false, and nothing is pushed.
        if (!router)
            return false;
        // "settings" goes through pushNamed, for example, while "about" pushes the location
        // "/about".
        if (def.routeName)
            router->pushNamed(QString::fromLatin1(def.routeName));
        else
            router->push(QString::fromLatin1(def.location));
        return true;
    }
    return false;
}

void AppDrawerState::signOut()
{
    // The task is made by runSignOut before the lambda runs and is handed over as a parameter, so
    // this wrapper never touches the drawer state, which may be gone when the sign-out ends.
    startReported(QStringLiteral("Sign out"), [](QCoro::Task<> task) -> QCoro::Task<> {
        try {
            co_await std::move(task);
        } catch (const std::exception& error) {
            // Shown as well as reported: the drawer is gone, nothing else would tell the user.
            showErrorToast(QStringLiteral("Sign out failed: ") + QString::fromUtf8(error.what()));
            // Passed on so that startReported receives the failure too; the toast alone would end
            // it here.
            throw;
        }
    }(runSignOut()));
}

QCoro::Task<> AppDrawerState::runSignOut()
{
    // Not a coroutine itself: it returns the task of signOut_ directly, so no frame of this method
    // has to outlive the call.
    return signOut_();
}

} // namespace tessary
