#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace tessary {

// The installation id: an anonymous, stable name of this installation of the app that the
// feature-usage report and the hosted-storage requests carry. Standard Base64 of 16 bytes (24
// characters ending "=="), kept under the secure key "installationId".

// The stored id, made and stored on first use. Throws when the keyring cannot be read or written
// (nothing is stored then, so the next call tries again).
QCoro::Task<QString> getInstallationId();

// A new id. Where the device has a stable identifier, the first 16 bytes of SHA-256 over its UTF-8
// bytes followed by the installation salt, so that a reinstall keeps the id; elsewhere, and when
// the device withholds its identifier or no valid salt is configured, 16 random bytes. The salt is
// the 11 ASCII characters of the environment variable TESSARY_INSTALLATION_SALT.
QString generateInstallationId();

} // namespace tessary
