#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The per-profile switches of the settings screen's "Bucket" section. Each acts on a copy of the
// active profile and saves it (saveAndActivateProfile); the app state takes the new value only
// once the save succeeded, so a save that fails leaves the active profile as it was and throws.
// NoActiveProfileError without an active profile.
QCoro::Task<> setMultipartUploadEnabled(bool value);
QCoro::Task<> setMd5VerificationEnabled(bool value);
QCoro::Task<> setSupportVersioning(bool value);

// A warning shown until it is confirmed once: true when the user confirmed, nothing when the
// dialog was cancelled, false without a dialog when it was confirmed before. The dialog opens on
// the window of the root navigator (rootNavigatorKey); without one it throws std::logic_error.
// icon is a Material icon name ("warning").
QCoro::Task<std::optional<bool>> showWarningOnce(QString message, QString preferenceKey, QString title,
                                                 QString icon);
// Sets the bool preference preferenceKey to true (PreferencesError when it cannot be written).
void rememberWarningDismissed(const QString& preferenceKey);

} // namespace tessary
