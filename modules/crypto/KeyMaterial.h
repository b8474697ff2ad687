#pragma once

#include "platform/SecretBytes.h"
#include "platform/SharedSecret.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace tessary {

// The 80-byte key derived from a profile's master key, as rclone's crypt remote derives it.
// Layout: bytes 0-31 data key (content secretbox), 32-63 name key (EME AES-256), 64-79 name tweak.
namespace DerivedKey {
inline constexpr qsizetype size = 80;
// Views into the holder: the parts are never copied out of it.
QByteArrayView dataKey(const SecretBytes& derived);
QByteArrayView nameKey(const SecretBytes& derived);
QByteArrayView nameTweak(const SecretBytes& derived);
// Throws MissingEncryptionKeyError unless `derived` has the full 80 bytes.
void require(const SecretBytes& derived);
} // namespace DerivedKey

// The keys that read a profile's encrypted objects: its master key text (standard Base64; it
// unwraps envelope keys) and the key derived from it (rclone's format). Either may be missing.
// They share the profile's key buffers rather than copying them.
struct ContentKeys {
    std::optional<SharedSecret> masterKey;
    SharedSecret derivedKey;

    bool hasMasterKey() const { return masterKey && !masterKey->isEmpty(); }
    bool hasDerivedKey() const { return derivedKey.size() == DerivedKey::size; }
};

// rclone's published default salt (used when no second password is configured; we never use one).
QByteArray rcloneDefaultSalt();

// scrypt(N=16384, r=8, p=1) of the master key bytes with the default salt, 80 bytes; an empty
// master key gives 80 zero bytes without running scrypt, as rclone does. Costs ~16 MiB and a
// noticeable fraction of a second: call once per profile, never per file.
SecretBytes deriveRcloneKey(const SecretBytes& masterKeyBytes);

// The derived key for a profile's master key text (the UTF-8 bytes of standard Base64, as stored
// in the profile). Throws CipherFormatError when the text is not Base64.
SecretBytes deriveRcloneKeyFromMasterKey(const SecretBytes& encryptionKey);

// RFC 3394 AES key unwrap; both arguments are standard Base64 texts (the key-encryption key's as
// UTF-8 bytes). Throws KeyUnwrapError ("Invalid key IV: <A>" for a wrong key or damaged data) and
// std::invalid_argument for a key-encryption key that is not 16, 24 or 32 bytes long.
SecretBytes aesKeyUnwrap(const QString& wrappedKeyBase64, const SecretBytes& kekBase64);

// Bytes from the platform's cryptographically secure generator.
QByteArray randomBytes(int count);

} // namespace tessary
