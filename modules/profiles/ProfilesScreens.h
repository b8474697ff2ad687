#pragma once

#include "profiles/ConnectS3Form.h"
#include "profiles/EncryptionSettings.h"
#include "profiles/ProfileActivationSteps.h"
#include "profiles/ProfilesScreen.h"

#include <QObject>
#include <functional>

namespace tessary {

class AccountAccess;
class FeatureUsageReporter;
class ProfileService;
class ProfileSession;

// Makes the profiles module's screen states (QML "profilesScreens" of the root context) from the
// objects start-up built, so a state is handed what it uses when made and its screen asks for
// nothing else.
class ProfilesScreens : public QObject {
    Q_OBJECT
public:
    struct Parts {
        ProfileSession& session;
        ProfileService& service;
        // Built for each activation: the steps reach the services above this module.
        ProfileActivationStepsFactory activationSteps;
        // What the screens see of the hosted account; nullptr: nobody is signed in.
        AccountAccess* account;
        // Built on the first report, as the provider tree holds it.
        std::function<FeatureUsageReporter&()> reporter;
    };

    explicit ProfilesScreens(Parts parts, QObject* parent = nullptr);

    // Each state is owned by (and gone with) the screen it is made for.
    Q_INVOKABLE tessary::ConnectS3Form* connectForm(QObject* screen) const;
    Q_INVOKABLE tessary::ProfilesScreenState* profilesState(QObject* screen) const;
    Q_INVOKABLE tessary::EncryptionSettingsState* encryptionState(QObject* section) const;

private:
    Parts parts_;
};

} // namespace tessary
