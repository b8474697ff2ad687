/*
 * Counts the bytes of a source stream against the declared size and passes each piece through the
 * cipher when there is one. The count is checked before a piece is encrypted, so no output holds
 * bytes past the declared size; a short source shows only after its last piece.
 */
#include "crypto/UploadEncryption.h"

#include "crypto/CryptoErrors.h"

#include <QString>

namespace tessary {

namespace {
ContentCipherError sizeMismatch(const UploadStreamState& state)
{
    return ContentCipherError(
        QStringLiteral("The file delivered %1 bytes, %2 were declared (was it changed while uploading?)")
            .arg(state.bytesRead).arg(state.declaredSize));
}
} // namespace

QCoro::AsyncGenerator<QByteArray> encryptUploadStream(QCoro::AsyncGenerator<QByteArray> source,
                                                      UploadStreamState& state)
{
    QCORO_FOREACH(const QByteArray& piece, source) {
        state.bytesRead += piece.size();
        if (state.bytesRead > state.declaredSize)
            throw sizeMismatch(state);
        QByteArray out = state.cipher ? state.cipher->push(piece) : piece;
        co_yield std::move(out);
    }
    if (state.bytesRead != state.declaredSize)
        throw sizeMismatch(state);
    if (state.cipher)
        state.cipher->finish();
}

} // namespace tessary
