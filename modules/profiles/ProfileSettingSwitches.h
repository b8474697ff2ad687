#pragma once

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;

// The per-profile switches of the settings screen's "Bucket" section. Each acts on a copy of the
// active profile and saves it (saveAndActivateProfile); the app state takes the new value only
// once the save succeeded, so a save that fails leaves the active profile as it was and throws.
// NoActiveProfileError without an active profile. Switching a feature on reports its use.
QCoro::Task<> setMultipartUploadEnabled(ProfileSession& session, FeatureUsageReporter& reporter, bool value);
QCoro::Task<> setMd5VerificationEnabled(ProfileSession& session, FeatureUsageReporter& reporter, bool value);
QCoro::Task<> setSupportVersioning(ProfileSession& session, bool value);

} // namespace tessary
