#pragma once

#include "platform/SharedSecret.h"

#include <QByteArray>
#include <QtGlobal>

namespace tessary {

// Whole sealed blocks of an object in rclone's format, from block `firstBlock` on (the last of the
// object's runs may end in its final short block), opened on their own: any thread may open a run,
// several runs at once.
class SealedRun {
public:
    SealedRun(SharedSecret derivedKey, QByteArray fileNonce, qint64 firstBlock, QByteArray sealed);

    // The plaintext of every block. Throws ContentCipherError when a block does not authenticate.
    QByteArray open() const;

private:
    SharedSecret derivedKey_;
    QByteArray fileNonce_;
    qint64 firstBlock_;
    QByteArray sealed_;
};

} // namespace tessary
