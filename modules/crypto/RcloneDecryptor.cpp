/*
 * Turns the pieces of a possibly encrypted object body into plaintext through a small state
 * machine. push collects the first bytes in head_ until they either differ from the magic, which
 * switches to pass-through, or fill the header, whose nonce creates cipher_. From then on
 * pushBlocks cuts the stream into sealed blocks, keeping an incomplete one in pending_, and finish
 * opens what is left there. Failed and Finished are final: both push and finish throw in them.
 */
#include "crypto/RcloneDecryptor.h"

#include "crypto/CryptoErrors.h"
#include "crypto/KeyMaterial.h"

#include <QString>
#include <algorithm>

namespace tessary {

// The nonce is still unknown, so the key is kept as a copy until push has read the whole header.
RcloneDecryptor::RcloneDecryptor(const SecretBytes& derivedKey)
    : key_(derivedKey.copy())
    , state_(State::Detecting)
{
    DerivedKey::require(derivedKey);
    head_.reserve(RcloneChunkCipher::headerSize);
    pending_.reserve(RcloneChunkCipher::sealedBlockSize);
}

RcloneDecryptor::RcloneDecryptor(const SecretBytes& derivedKey, QByteArrayView fileNonce,
                                 qint64 startBlock)
    : state_(State::Blocks)
    , cipher_(std::in_place, derivedKey, fileNonce, startBlock)
{
    pending_.reserve(RcloneChunkCipher::sealedBlockSize);
}

void RcloneDecryptor::fail(const QString& message)
{
    state_ = State::Failed;
    throw ContentCipherError(message);
}

void RcloneDecryptor::push(QByteArrayView piece, QByteArray& out)
{
    switch (state_) {
    case State::Plain:
        out.append(piece);
        return;
    case State::Blocks:
        pushBlocks(piece, out);
        return;
    case State::Failed:
        throw ContentCipherError(QStringLiteral("The encrypted stream has already failed"));
    case State::Finished:
        throw ContentCipherError(QStringLiteral("The encrypted stream has already ended"));
    case State::Detecting:
    case State::Header:
        break;
    }

    const QByteArrayView magic = RcloneChunkCipher::fileMagic();
    // With a first piece of 5 bytes and a second of 40, the second call takes 27 bytes into head_,
    // builds the cipher from the 24 after the magic and hands the other 13 to pushBlocks.
    const qsizetype take = std::min(piece.size(), RcloneChunkCipher::headerSize - head_.size());
    head_.append(piece.first(take));
    piece = piece.sliced(take);
    const qsizetype compared = std::min(head_.size(), magic.size());
    if (QByteArrayView(head_).first(compared) != magic.first(compared)) {
        state_ = State::Plain;
        // head_ also holds bytes withheld from earlier pieces, so it goes out before the rest of
        // this one.
        out.append(head_);
        out.append(piece);
        head_ = QByteArray();
        return;
    }
    state_ = head_.size() >= magic.size() ? State::Header : State::Detecting;
    if (head_.size() < RcloneChunkCipher::headerSize)
        return;
    cipher_.emplace(key_, QByteArrayView(head_).sliced(magic.size()), 0);
    key_.clear();
    state_ = State::Blocks;
    pushBlocks(piece, out);
}

QByteArray RcloneDecryptor::push(QByteArrayView piece)
{
    QByteArray out;
    push(piece, out);
    return out;
}

void RcloneDecryptor::openInto(const char* sealed, qsizetype size, QByteArray& out)
{
    const qsizetype at = out.size();
    out.resize(at + size - RcloneChunkCipher::tagSize);
    try {
        cipher_->open(sealed, size, out.data() + at);
    } catch (const ContentCipherError& error) {
        // The cut comes first because fail throws; blocks opened earlier in the same call stay in
        // out.
        out.resize(at);
        fail(QString::fromStdString(error.what()));
    }
}

// Between successful calls pending_ is shorter than a sealed block, which is why finish can take
// it as the last one. With 65,000 bytes pending and a piece of 70,000, 552 complete the first
// block of 65,552, a second is opened straight from the piece and 3,896 stay pending.
void RcloneDecryptor::pushBlocks(QByteArrayView piece, QByteArray& out)
{
    constexpr qsizetype sealed = RcloneChunkCipher::sealedBlockSize;
    out.reserve(out.size() + pending_.size() + piece.size());
    if (!pending_.isEmpty()) {
        const qsizetype take = std::min(piece.size(), sealed - pending_.size());
        pending_.append(piece.first(take));
        piece = piece.sliced(take);
        if (pending_.size() < sealed)
            return;
        openInto(pending_.constData(), sealed, out);
        pending_.resize(0); // keeps the capacity: no allocation per block
    }
    // A full sealed block can be opened at once, even if it turns out to be the last one.
    while (piece.size() >= sealed) {
        openInto(piece.data(), sealed, out);
        piece = piece.sliced(sealed);
    }
    pending_.append(piece);
}

void RcloneDecryptor::finish(QByteArray& out)
{
    switch (state_) {
    case State::Detecting: // shorter than the magic: a plain body that happens to start like it
        state_ = State::Finished;
        out.append(head_);
        return;
    case State::Header:
        fail(QStringLiteral("The encrypted file header is truncated (%1 of %2 bytes)")
                 .arg(head_.size()).arg(RcloneChunkCipher::headerSize));
        return;
    case State::Blocks:
        // Empty when the body ended on a block boundary or right after the header.
        if (!pending_.isEmpty())
            openInto(pending_.constData(), pending_.size(), out);
        pending_ = QByteArray();
        state_ = State::Finished;
        return;
    case State::Plain:
        state_ = State::Finished;
        return;
    case State::Failed:
        throw ContentCipherError(QStringLiteral("The encrypted stream has already failed"));
    case State::Finished:
        throw ContentCipherError(QStringLiteral("The encrypted stream has already ended"));
    }
}

QByteArray RcloneDecryptor::finish()
{
    QByteArray out;
    finish(out);
    return out;
}

} // namespace tessary
