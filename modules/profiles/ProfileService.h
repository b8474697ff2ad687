#pragma once

#include "storage/StorageProfile.h"

#include <QObject>
#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class ProfileActivationSteps;
class ProfileSession;

// Validates, tests and activates storage profiles. Created once at start-up; busy is set while an
// account form works (the connect screen disables its actions meanwhile).
class ProfileService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
public:
    // The limit on the whole bucket read test.
    static constexpr int readTestTimeLimitSeconds = 5;

    ProfileService() = default;

    bool busy() const { return busy_; }
    void setBusy(bool busy)
    {
        busy_ = busy;
        Q_EMIT changed();
    }

    // Normalises the profile's endpoint and reads the bucket's read-test object (a missing object
    // proves the key pair reaches the bucket). Completes with the normalised profile, or throws an
    // AppError whose errors hold "endpoint" = what went wrong. A region error that names the
    // bucket's region is retried once with that region.
    static QCoro::Task<StorageProfile> validateProfileCredentials(StorageProfile profile, bool isRetry = false);

    // Whether the bucket keeps object versions: its versioning status is "Enabled" or "Suspended"
    // (never enabled: false). Only a server that does not implement the status is asked for a
    // version listing instead, which it must answer. Any failure gives false.
    static QCoro::Task<bool> supportsVersioning(StorageProfile profile);

    // Derives and saves the active profile's derived key when it has a master key but no derived
    // key yet. Failures of the derivation and the save propagate.
    static QCoro::Task<> ensureDerivedKey(ProfileSession& session);

    // The first step of an activation (also the sign-out's): the backup (Android and iOS only),
    // the sync watchers, the entry cache and the browser's listing.
    static QCoro::Task<> stopProfileServices(ProfileActivationSteps& steps);

    // Stops the profile's services, saves the profile as the active one, ensures its derived key,
    // reloads the per-profile queues, restarts sync and navigates to "/". A failing awaited step
    // ends the sequence there and propagates; steps already done stay done.
    static QCoro::Task<> activateProfile(ProfileActivationSteps& steps, StorageProfile profile);

    // The settings action "Set up CORS": puts the app's CORS rule on the active profile's bucket
    // and tells the outcome in a snack message; an S3 client error is shown, others propagate.
    static QCoro::Task<> setUpCorsForActiveProfile();

Q_SIGNALS:
    void changed();

private:
    bool busy_ = false;
};

} // namespace tessary
