#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// A name or key that is not in the encrypted form expected (EME sizes, padding, Base64, UTF-8).
// The message is optional: callers that only need "not ours" check the type.
class CipherFormatError : public std::runtime_error {
public:
    explicit CipherFormatError(const QString& message = {})
        : std::runtime_error(message.toStdString()) {}
};

// An encrypted profile whose derived key is missing or unusable.
class MissingEncryptionKeyError : public std::runtime_error {
public:
    explicit MissingEncryptionKeyError(const QString& message)
        : std::runtime_error(message.toStdString()) {}
};

// The content cipher refused the data: a block that fails authentication, a truncated header or
// block, or a plaintext stream whose length differs from the size declared for it.
class ContentCipherError : public std::runtime_error {
public:
    explicit ContentCipherError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// RFC 3394 key unwrap failed: a wrong key-encryption key, a damaged or badly sized wrapped key.
class KeyUnwrapError : public std::runtime_error {
public:
    explicit KeyUnwrapError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

} // namespace tessary
