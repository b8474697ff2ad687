#pragma once

#include <QByteArrayView>
#include <QString>

namespace tessary {

// rclone's reversible "obscure" form of a password, the form its crypt remote reads from the
// password option: AES-256-CTR under rclone's published fixed key with a fresh random 16-byte IV,
// IV and ciphertext in URL-safe Base64 without padding. Anyone can reverse it (`rclone reveal`),
// so the result is as secret as the password itself: never log it or put it on a command line.
QString obscureRclonePassword(QByteArrayView password);

} // namespace tessary
