#pragma once

#include "crypto/Envelope.h"
#include "crypto/EnvelopeCiphers.h"
#include "crypto/KeyMaterial.h"
#include "crypto/RcloneDecryptor.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QMap>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tessary {

// An envelope object whose response has no content-length: its end (and so a body cut short)
// could not be told.
class MissingContentLengthError : public std::runtime_error {
public:
    MissingContentLengthError() : std::runtime_error("The encrypted object's response has no content-length") {}
};

// Turns an object's body, fed in the pieces the network delivers, into its plaintext, whatever its
// form, decided from the response headers (lower-case names) and the body's first bytes:
// - an AES-GCM envelope (x-amz-meta-key/-iv/-chunk, or x-amz-meta-x-amz-key-v2/-x-amz-iv; the
//   chunked one wins when both are present), unwrapped under the master key;
// - rclone's format, recognised from the first 32 bytes of the body only, however they are split;
// - anything else is plain and passes through unchanged.
// Whole-object envelope plaintext is released before its tag is checked (finish() checks it):
// a caller writing a file keeps it in a temporary file until finish() returns.
class DecryptingReader {
public:
    struct Options {
        // True: a body in rclone's format read without a master key passes through as received
        // (the in-memory preview reader). False: it is an error (MissingEncryptionKeyError).
        bool rcloneWithoutKeyPassesThrough = false;
        // An envelope response without content-length is refused (MissingContentLengthError).
        bool envelopeNeedsLength = true;
        // A whole-object envelope of at most this content length is collected and decrypted in
        // one piece; a longer one streams.
        qint64 wholeObjectInMemoryLimit = 0;
    };

    // Throws before any body byte: MissingEncryptionKeyError (an envelope and no master key),
    // MissingContentLengthError, EnvelopeFormatError, KeyUnwrapError, CipherFormatError.
    DecryptingReader(const QMap<QString, QString>& headers, const ContentKeys& keys, Options options);
    ~DecryptingReader();
    DecryptingReader(const DecryptingReader&) = delete;
    DecryptingReader& operator=(const DecryptingReader&) = delete;

    EnvelopeScheme envelope() const { return scheme_; }
    // The body began with rclone's header and is being decrypted.
    bool isRclone() const { return rclone_ && rclone_->isEncrypted(); }
    std::optional<qint64> contentLength() const { return contentLength_; }

    // Appends the plaintext completed by piece. Throws the decryptors' errors
    // (ContentCipherError, EnvelopeAuthenticationError) and MissingEncryptionKeyError.
    void push(QByteArrayView piece, QByteArray& out);
    // The body has ended: appends the rest and checks the last tag.
    void finish(QByteArray& out);

private:
    void sniff(QByteArrayView piece, QByteArray& out);

    EnvelopeScheme scheme_ = EnvelopeScheme::none;
    std::optional<qint64> contentLength_;
    std::optional<AesGcmChunkCipher> chunked_;
    std::optional<AesGcmStreamDecryptor> wholeStream_;
    std::optional<EnvelopeKey> wholeInMemory_;
    std::optional<RcloneDecryptor> rclone_;
    // No usable key: the first 8 bytes are looked at only to refuse rclone's format.
    bool sniffing_ = false;
    QByteArray held_;
};

// The content-length header as a number; none when absent or not a decimal count.
std::optional<qint64> responseContentLength(const QMap<QString, QString>& headers);

} // namespace tessary
