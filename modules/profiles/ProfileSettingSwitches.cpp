#include "profiles/ProfileSettingSwitches.h"

#include "core/FeatureUsageReporter.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"

#include <exception>
#include <stdexcept>

namespace tessary {

namespace {

// Saves a changed copy: the active profile of the app state changes only with a successful save.
// On a failure the listeners are told anyway, so a switch the user flipped shows the saved value
// again.
QCoro::Task<> saveSwitch(ProfileSession& session, std::optional<bool> StorageProfile::*field, bool value)
{
    StorageProfile profile = session.requireActiveProfile();
    profile.*field = value;
    std::exception_ptr failure;
    try {
        co_await saveAndActivateProfile(session, std::move(profile));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        session.notifyListeners();
        std::rethrow_exception(failure);
    }
}

} // namespace

QCoro::Task<> setMultipartUploadEnabled(ProfileSession& session, FeatureUsageReporter& reporter, bool value)
{
    if (value)
        startUsageReport(reporter, QStringLiteral("multipart_upload"));
    co_await saveSwitch(session, &StorageProfile::multipartUploadEnabled, value);
}

QCoro::Task<> setMd5VerificationEnabled(ProfileSession& session, FeatureUsageReporter& reporter, bool value)
{
    if (value)
        startUsageReport(reporter, QStringLiteral("md5_verification"));
    co_await saveSwitch(session, &StorageProfile::md5VerificationEnabled, value);
}

QCoro::Task<> setSupportVersioning(ProfileSession& session, bool value)
{
    co_await saveSwitch(session, &StorageProfile::supportVersioning, value);
}

} // namespace tessary
