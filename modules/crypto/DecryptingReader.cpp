/*
 * Picks one way of decrypting an object's body in the constructor, then routes each piece through
 * it. An envelope found in the headers wins; otherwise a derived key selects the rclone decryptor,
 * and without one the body is either sniffed or copied. The caller passes pieces to push() in body
 * order and calls finish() once at the end. held_ serves two exclusive purposes: the start of a
 * sniffed body, or a whole envelope body awaiting finish().
 */
#include "crypto/DecryptingReader.h"

#include "crypto/CryptoErrors.h"
#include "crypto/RcloneChunkCipher.h"

#include <algorithm>

namespace tessary {

namespace {

const QString missingKeyText = QStringLiteral("The object is encrypted and the profile has no encryption key");

} // namespace

std::optional<qint64> responseContentLength(const QMap<QString, QString>& headers)
{
    const auto it = headers.constFind(QStringLiteral("content-length"));
    if (it == headers.constEnd())
        return std::nullopt;
    bool ok = false;
    // Surrounding spaces are accepted, so " 42 " gives 42; a negative number, or one too large for
    // qint64, counts as no length.
    const qint64 length = it.value().trimmed().toLongLong(&ok, 10);
    if (!ok || length < 0)
        return std::nullopt;
    return length;
}

DecryptingReader::DecryptingReader(const QMap<QString, QString>& headers, const ContentKeys& keys,
                                   Options options)
    : contentLength_(responseContentLength(headers))
{
    const EnvelopeHeaders envelope = EnvelopeHeaders::fromHeaders(headers);
    scheme_ = envelope.scheme();
    if (scheme_ != EnvelopeScheme::none) {
        if (!keys.hasMasterKey())
            throw MissingEncryptionKeyError(missingKeyText);
        if (options.envelopeNeedsLength && !contentLength_)
            throw MissingContentLengthError();
        EnvelopeKey key = unwrapEnvelopeKey(envelope, keys.masterKey->bytes());
        // Exactly one of the three envelope decryptors is set up. An unknown length goes to the
        // stream, since nothing bounds what would be collected; with the default limit of 0 only
        // an empty body is collected.
        if (scheme_ == EnvelopeScheme::chunked)
            chunked_.emplace(key.contentKey, key.nonce, key.chunkSize);
        else if (contentLength_ && *contentLength_ <= options.wholeObjectInMemoryLimit)
            wholeInMemory_ = std::move(key);
        else
            wholeStream_.emplace(key.contentKey, key.nonce);
        return;
    }
    // A received share link carries the derived key alone, its master key present and empty.
    const bool hasKey = keys.hasMasterKey() || (keys.masterKey && keys.hasDerivedKey());
    // Every body without an envelope goes to the rclone decryptor here, plain ones included, so
    // sniffing_ stays off.
    if (hasKey && keys.hasDerivedKey())
        rclone_.emplace(keys.derivedKey.bytes());
    else
        sniffing_ = hasKey || !options.rcloneWithoutKeyPassesThrough;
}

DecryptingReader::~DecryptingReader() = default;

// Compares as much of the magic as has arrived, so a split start is handled: after "RCL" three
// bytes are held and nothing is output, and the next piece supplies at most the remaining ones.
// The first difference settles that the body is plain.
void DecryptingReader::sniff(QByteArrayView piece, QByteArray& out)
{
    const QByteArrayView magic = RcloneChunkCipher::fileMagic();
    const qsizetype take = std::min(piece.size(), magic.size() - held_.size());
    held_.append(piece.first(take));
    if (QByteArrayView(held_) != magic.first(held_.size())) {
        sniffing_ = false; // plain
        // Held bytes go out before the rest of the piece, which keeps the body in order; later
        // pieces then bypass this method.
        out.append(held_);
        out.append(piece.sliced(take));
        held_ = QByteArray();
        return;
    }
    if (held_.size() == magic.size())
        throw MissingEncryptionKeyError(missingKeyText);
}

void DecryptingReader::push(QByteArrayView piece, QByteArray& out)
{
    if (chunked_)
        chunked_->push(piece, out);
    else if (wholeStream_)
        wholeStream_->push(piece, out);
    else if (wholeInMemory_)
        held_.append(piece);
    else if (rclone_)
        rclone_->push(piece, out);
    else if (sniffing_)
        sniff(piece, out);
    else
        out.append(piece);
}

void DecryptingReader::finish(QByteArray& out)
{
    if (chunked_) {
        chunked_->finish(out);
    } else if (wholeStream_) {
        wholeStream_->finish(out);
    } else if (wholeInMemory_) {
        // Nothing of a collected body reaches the caller before this point.
        out.append(decryptWholeObjectAesGcm(held_, wholeInMemory_->contentKey, wholeInMemory_->nonce));
        held_ = QByteArray();
    } else if (rclone_) {
        rclone_->finish(out);
    } else if (sniffing_) {
        // Shorter than the magic: a plain body that merely starts like it.
        out.append(held_);
        held_ = QByteArray();
        sniffing_ = false;
    }
}

} // namespace tessary
