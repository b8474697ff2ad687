/*
 * Turns the chosen files into a link, either to the web viewer or straight to one stored object.
 * For the viewer, each file is presigned into a copied list, the list is uploaded as a manifest,
 * and the manifest's own presigned address is encoded into the link. The result goes back through
 * the shared state, whose busy flag spans the whole creation.
 */
#include "browser/share/ShareLinkCreation.h"

#include "browser/share/ShareLinkState.h"
#include "browser/share/SharedFile.h"
#include "core/Utilities.h"
#include "platform/SecretBytes.h"
#include "storage/ObjectUpload.h"
#include "storage/PresignObjectUrl.h"
#include "storage/RemoteObjectSize.h"

#include <QBuffer>
#include <memory>

namespace tessary {

namespace {

// Literals live out here: g++ 12 cannot keep a string literal's array in a coroutine frame.
const QString manifestContentType = QStringLiteral("application/json");
const QString manifestExtension = QStringLiteral("json");
const QString linkPath = QStringLiteral("/s/");

// busy from construction to destruction, whichever way the creation ends.
class BusyScope {
public:
    // Kept as a local of the coroutine, so it lasts across each co_await and also ends when an
    // exception leaves the body.
    explicit BusyScope(ShareLinkState& state) : state_(state) { state_.setBusy(true); }
    ~BusyScope() { state_.setBusy(false); }
    BusyScope(const BusyScope&) = delete;
    BusyScope& operator=(const BusyScope&) = delete;

private:
    ShareLinkState& state_;
};

QString presignedGet(const QString& key, const StorageProfile& profile, qint64 expirySeconds)
{
    return QString::fromUtf8(presignObjectUrl(key, std::nullopt, false, std::nullopt, profile, expirySeconds));
}

// The manifest is read by the viewer as plain JSON, so it is stored without the profile's
// encryption even in an encrypted profile.
QCoro::Task<> uploadManifest(const QString& key, const QString& manifest, const StorageProfile& profile)
{
    // The buffer reads from this array without copying it, so both must stay alive until the
    // upload below has been awaited.
    QByteArray bytes = manifest.toUtf8();
    QBuffer stream(&bytes);
    stream.open(QIODevice::ReadOnly);
    ObjectUploadOptions options;
    options.stream = &stream;
    options.streamName = manifestExtension;
    options.streamSize = bytes.size();
    options.objectKey = key;
    options.cancelToken = std::make_shared<S3CancelToken>();
    options.profile = profile;
    // Clears the key in the options' copy only; the caller still needs its own to decide on the
    // link's fragment.
    options.profile.encryptionKey.reset();
    options.contentType = manifestContentType;
    co_await uploadObject(std::move(options));
}

QString keyFragment(const StorageProfile& profile)
{
    QByteArray keyBytes = profile.rcloneDerivedKey.view().toByteArray();
    const QString fragment = QStringLiteral("#") + toUrlSafeBase64(keyBytes);
    // Wipes the temporary copy of the raw key; the returned text still holds the key in encoded
    // form.
    wipe(keyBytes);
    return fragment;
}

} // namespace

QString newShareManifestKey()
{
    return QStringLiteral(".aashare/") + randomAlphanumeric(12).toLower() + QStringLiteral("/files.json");
}

QCoro::Task<> createShareLink(ShareLinkState& state, StorageProfile profile, qint64 expirySeconds,
                              ShareLinkAddresses addresses)
{
    const BusyScope busy(state);
    // Comes first so that a missing or unusable viewer address fails before a manifest is
    // uploaded.
    const QString viewerBase = addresses.viewerBase();
    QList<RemoteEntry> files = state.files();
    for (RemoteEntry& file : files) {
        file.fullUrl = presignedGet(file.id, profile, expirySeconds);
        // Readers of the manifest see the stored objects; entries hold their content's size.
        if (file.fileSize)
            file.fileSize = storedObjectSize(file.id, file.filePath.value_or(file.id), *file.fileSize, profile);
    }
    const QString key = newShareManifestKey();
    co_await uploadManifest(key, shareManifestJson(files), profile);
    const QString manifestAddress = presignedGet(key, profile, expirySeconds);
    // The presigned address has its own slashes and query, so it is encoded to fit into one path
    // segment.
    QString link = viewerBase + linkPath + toUrlSafeBase64(manifestAddress.toUtf8());
    // Browsers do not send the part after "#" to the server, so the key stays out of the viewer's
    // requests.
    if (profile.encryptionKey)
        link += keyFragment(profile);
    state.setLink(std::move(link), profile.encryptionKey.has_value());
}

QCoro::Task<> createRawPresignedLink(ShareLinkState& state, StorageProfile profile, qint64 expirySeconds)
{
    const BusyScope busy(state);
    if (state.files().isEmpty())
        throw std::invalid_argument("A raw link needs the file to share");
    state.setLink(presignedGet(state.files().first().id, profile, expirySeconds));
    // Nothing is awaited here; this statement makes the function a coroutine, so the exceptions
    // above reach the caller through the task.
    co_return;
}

} // namespace tessary
