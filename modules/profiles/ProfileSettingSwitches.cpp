#include "profiles/ProfileSettingSwitches.h"

#include "core/CrashReporter.h"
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
QCoro::Task<> saveSwitch(std::optional<bool> StorageProfile::*field, bool value)
{
    StorageProfile profile = requireActiveProfile();
    profile.*field = value;
    std::exception_ptr failure;
    try {
        co_await saveAndActivateProfile(profileSession(), std::move(profile));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        profileSession().notifyListeners();
        std::rethrow_exception(failure);
    }
}

} // namespace

QCoro::Task<> setMultipartUploadEnabled(bool value)
{
    if (value)
        reportFeatureUse(QStringLiteral("multipart_upload"));
    co_await saveSwitch(&StorageProfile::multipartUploadEnabled, value);
}

QCoro::Task<> setMd5VerificationEnabled(bool value)
{
    if (value)
        reportFeatureUse(QStringLiteral("md5_verification"));
    co_await saveSwitch(&StorageProfile::md5VerificationEnabled, value);
}

QCoro::Task<> setSupportVersioning(bool value)
{
    co_await saveSwitch(&StorageProfile::supportVersioning, value);
}

} // namespace tessary
