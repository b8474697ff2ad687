#include "browser/thumbnails/VideoStillAddress.h"

#include "browser/preview/EncryptedVideoProbe.h"
#include "browser/proxy/StreamingProxy.h"
#include "crypto/RcloneChunkCipher.h"

#include <QCoreApplication>
#include <QPointer>
#include <stdexcept>

namespace tessary {

namespace {

// The proxy of the profile: the one held when it serves that profile's key, else a new one.
// The application owns it, so it goes with the application.
StreamingProxy& thumbnailProxyFor(const StorageProfile& profile)
{
    static QPointer<StreamingProxy> held;
    static QString heldKey;
    const QString key = profileKeyFingerprint(profile, true);
    if (!held || heldKey != key) {
        delete held.data();
        held = new StreamingProxy(profile, 0);
        held->setParent(QCoreApplication::instance());
        heldKey = key;
    }
    return *held;
}

} // namespace

QCoro::Task<QString> videoStillAddress(StorageProfile profile, QByteArray url)
{
    if (!profile.encryptionKey)
        co_return QString::fromUtf8(url);
    const QByteArray header = co_await readFileHeader(url);
    if (!header.startsWith(RcloneChunkCipher::fileMagic()))
        co_return QString::fromUtf8(url);
    if (header.size() < RcloneChunkCipher::headerSize)
        throw std::runtime_error("The object ends inside its header");
    const QByteArray nonce = header.sliced(RcloneChunkCipher::magicSize);
    co_return streamingProxyAddress(url, nonce, thumbnailProxyFor(profile).port());
}

} // namespace tessary
