#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// The per-profile switches of the settings screen's "Bucket" section. Each acts on the active
// profile and saves it; a save that fails leaves the profile as it was and throws.
QCoro::Task<> setMultipartUploadEnabled(bool value);
QCoro::Task<> setMd5VerificationEnabled(bool value);
QCoro::Task<> setSupportVersioning(bool value);

// A warning shown until it is confirmed once: true when the user confirmed, nothing when the
// dialog was cancelled, false without a dialog when it was confirmed before.
QCoro::Task<std::optional<bool>> showWarningOnce(QString message, QString preferenceKey, QString title,
                                                 QString icon);
void rememberWarningDismissed(const QString& preferenceKey);

} // namespace tessary
