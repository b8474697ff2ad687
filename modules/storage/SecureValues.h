#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tessary {

// The app's access to the platform keyring (SecureStorage::instance()). Each call logs a failure
// at WARNING on the logger "instance" with the key (never the value) and rethrows it.

// The stored text, or std::nullopt when the key is not set.
QCoro::Task<std::optional<QString>> readSecureValue(QString key);
// Replaces the value in place: a failed write keeps the previous value.
QCoro::Task<> writeSecureValue(QString key, QString value);
QCoro::Task<> deleteSecureValue(QString key);
// Whether the key is set ("Failed to check if key exists: " + key on a failure).
QCoro::Task<bool> hasSecureValue(QString key);

} // namespace tessary
