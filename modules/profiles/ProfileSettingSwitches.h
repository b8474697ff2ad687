#pragma once

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The per-profile switches of the settings screen's "Bucket" section. Each acts on a copy of the
// active profile and saves it (saveAndActivateProfile); the app state takes the new value only
// once the save succeeded, so a save that fails leaves the active profile as it was and throws.
// NoActiveProfileError without an active profile.
QCoro::Task<> setMultipartUploadEnabled(bool value);
QCoro::Task<> setMd5VerificationEnabled(bool value);
QCoro::Task<> setSupportVersioning(bool value);

} // namespace tessary
