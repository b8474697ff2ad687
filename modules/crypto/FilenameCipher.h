#pragma once

#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>

namespace tessary {

// rclone crypt's "standard" name encryption with encrypted directory names and base64 encoding:
// each "/"-separated segment is PKCS#7 padded, EME/AES-256 encrypted under the derived key's name
// key and tweak, and written as URL-safe Base64 without padding. A leading and a trailing "/" are
// kept as they are. Every segment is encrypted, the empty one included.
//
// `derivedKey` is the 80-byte derived key (see KeyMaterial.h). Encryption throws
// CipherFormatError for a segment over 2047 UTF-8 bytes; decryption throws CipherFormatError for
// any segment that is not in the encrypted form.
QString encryptPathSegments(const QString& path, const SecretBytes& derivedKey);
QString decryptPathSegments(const QString& path, const SecretBytes& derivedKey);

// Removes PKCS#7 padding; throws CipherFormatError unless it is well formed.
QByteArray pkcs7Unpad(QByteArrayView bytes);

// Removes the trailing run of characters that occur in `characters` (taken as a set of
// characters, never as a pattern).
QString trimTrailingChars(const QString& text, const QString& characters);

} // namespace tessary
