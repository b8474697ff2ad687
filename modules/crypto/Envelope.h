#pragma once

#include "platform/SecretBytes.h"

#include <QByteArray>
#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tessary {

// Metadata of an AES-GCM envelope object that cannot be used: a nonce or chunk size of the wrong
// form. Raised before any body byte is decrypted.
class EnvelopeFormatError : public std::runtime_error {
public:
    explicit EnvelopeFormatError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// An envelope body that does not authenticate (damaged, reordered, cut short, wrong key).
class EnvelopeAuthenticationError : public std::runtime_error {
public:
    explicit EnvelopeAuthenticationError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

enum class EnvelopeScheme { none, chunked, wholeObject };

// The envelope metadata of an object's response headers (names in lower case). Other writers'
// objects: read here, never written. A scheme counts only when both its key and its IV header are
// present; when both schemes are, the chunked one is read.
struct EnvelopeHeaders {
    static constexpr qsizetype chunkNoncePrefixSize = 7; // + 4-byte counter + 1-byte final flag
    static constexpr qsizetype wholeObjectNonceSize = 12;
    static constexpr qsizetype contentKeySize = 32;
    // A sealed chunk is held whole in memory: a larger size is refused as damaged metadata.
    static constexpr qint64 maxChunkSize = 64LL * 1024 * 1024;

    std::optional<QString> chunkKey;   // x-amz-meta-key
    std::optional<QString> chunkIv;    // x-amz-meta-iv
    std::optional<QString> chunkSize;  // x-amz-meta-chunk
    std::optional<QString> wholeKey;   // x-amz-meta-x-amz-key-v2
    std::optional<QString> wholeIv;    // x-amz-meta-x-amz-iv

    static EnvelopeHeaders fromHeaders(const QMap<QString, QString>& lowerCaseHeaders);

    bool hasChunked() const { return chunkKey && chunkIv; }
    bool hasWholeObject() const { return wholeKey && wholeIv; }
    EnvelopeScheme scheme() const;
};

// What decrypting an envelope body needs, checked and unwrapped.
struct EnvelopeKey {
    EnvelopeScheme scheme = EnvelopeScheme::none;
    SecretBytes contentKey; // 32 bytes
    QByteArray nonce;       // chunked: the 7-byte prefix; whole object: the 12-byte nonce
    qint64 chunkSize = 0;   // chunked only
};

// Unwraps the content key of every scheme present (whole object first; both must unwrap) under
// the profile's master key (its standard Base64 text) and checks the lengths before anything uses
// them. Throws EnvelopeFormatError (a nonce or key of the wrong size, a chunk size that is not a
// positive decimal up to maxChunkSize), KeyUnwrapError, CipherFormatError (bad Base64).
EnvelopeKey unwrapEnvelopeKey(const EnvelopeHeaders& headers, const SecretBytes& masterKey);

} // namespace tessary
