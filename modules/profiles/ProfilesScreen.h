#pragma once

#include "profiles/ProfileActivationSteps.h"
#include "storage/StorageProfile.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QVariantList>
#include <functional>
#include <memory>
#include <optional>

namespace tessary {

class AccountAccess;
class ProfileSession;

// The order of the profiles screen: managed profiles first (managedUserId descending, absent
// counted as ""), then the most recently used (lastUsed descending, absent counted as 0), then
// bucketName ascending.
bool profileListedBefore(const StorageProfile& a, const StorageProfile& b);

// The profiles the screen lists: the saved ones plus the legacy profile of the single-profile
// versions when no saved one has its profileId, in the order above. The sign-in layout's profile
// button uses the same list.
QList<StorageProfile> mergedProfileList(const ProfileSession& session);

// The state of the profiles screen ("/profiles"): the tiles, switching to a tile's profile and
// removing one. The screen is a thin QML view over it; ProfilesScreens makes it. The list is read
// from the session and rebuilt whenever the session changes.
class ProfilesScreenState : public QObject {
    Q_OBJECT
    // One map per tile, in list order: title (bucket name, "" for a managed profile), managed,
    // encrypted, subtitle, active.
    Q_PROPERTY(QVariantList tiles READ tiles NOTIFY tilesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    // The steps are built for each switch. Without an account (nullptr) nobody is signed in.
    ProfilesScreenState(ProfileSession& session, ProfileActivationStepsFactory activationSteps, AccountAccess* account,
                        QObject* parent = nullptr);
    ~ProfilesScreenState() override;

    QVariantList tiles() const;
    bool busy() const { return busy_; }
    const QList<StorageProfile>& profiles() const { return profiles_; }

    // The tile's tap and the "Remove" of its confirmation dialog (removeFinished tells whether the
    // dialog may close). Failures are shown and reported.
    Q_INVOKABLE void switchTo(int index);
    Q_INVOKABLE void remove(int index);

    // Validates the profile (a managed one through fresh credentials when its own are refused) and
    // activates it; on a failure the snack message "Login has failed." offers "Switch anyway",
    // which activates the profile as stored.
    QCoro::Task<> switchToProfile(StorageProfile profile);
    // Fresh S3 credentials for a managed profile of the signed-in account, or none.
    static QCoro::Task<std::optional<StorageProfile>> refetchManagedCredentials(ProfileSession& session,
                                                                                AccountAccess* account,
                                                                                StorageProfile profile);
    // Signs a managed profile's account out, then removes the profile; a failure propagates and
    // leaves the profile saved.
    QCoro::Task<> removeStoredProfile(StorageProfile profile);

Q_SIGNALS:
    void tilesChanged();
    void busyChanged();
    void removeFinished(bool removed);

private:
    void reload();
    void setBusy(bool busy);
    // Static: the screen may be gone before a switch ends (the activation replaces it).
    static QCoro::Task<> switchToUnfetchedManagedProfile(ProfileActivationSteps& steps, AccountAccess* account,
                                                         StorageProfile profile);
    static QCoro::Task<> switchToManagedProfile(ProfileActivationSteps& steps, AccountAccess* account,
                                                StorageProfile profile);
    static void offerSwitchAnyway(std::shared_ptr<ProfileActivationSteps> steps, StorageProfile profile);

    ProfileSession& session_;
    ProfileActivationStepsFactory activationSteps_;
    AccountAccess* account_;
    QList<StorageProfile> profiles_;
    std::optional<QString> activeId_;
    bool busy_ = false;
};

} // namespace tessary
