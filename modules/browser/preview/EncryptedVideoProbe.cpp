/*
 * Decides how a video of an encrypted profile opens by reading the start of its object.
 * openEncryptedVideo holds the dialog and logs what probe throws. probe sends an object without
 * the rclone magic to its preview page and hands a streamable one to streamThroughProxy, which
 * starts the proxy, stores the local address in the kept entries and opens the page or the system
 * player. Failures in that last stage are also shown to the user.
 */
#include "browser/preview/EncryptedVideoProbe.h"

#include "browser/listing/DriveState.h"
#include "browser/preview/PreviewDispatch.h"
#include "browser/preview/PreviewState.h"
#include "browser/proxy/StreamingProxy.h"
#include "core/AboutPage.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "core/UsageFeature.h"
#include "crypto/RcloneChunkCipher.h"
#include "platform/Logger.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"
#include "transfers/DownloadRequest.h"

#include <algorithm>
#include <stdexcept>

namespace tessary {

namespace {

constexpr qsizetype headerSize = RcloneChunkCipher::headerSize;

// Stops the read of a header once it is whole.
struct HeaderComplete {};

QString errorText(const std::exception& error)
{
    // Request errors may quote the address, whose query must not reach the log.
    return maskUrlQueries(QString::fromUtf8(error.what()));
}

// The entry with its proxy address wherever an entry of its id is kept, so the players read it.
void giveStreamAddress(BrowserParts& parts, RemoteEntry entry, const QString& address)
{
    entry.streamUrl = address;
    parts.driveState.replaceEntry(entry);
    PreviewState& preview = parts.preview();
    // The preview may be on another entry by now, and that one must not be overwritten.
    if (preview.entry().id == entry.id)
        preview.setEntry(entry);
}

// Steps after the header: the proxy, the address, the page. Fails as the proxy start fails.
QCoro::Task<> streamThroughProxy(EntryActionContext context, RemoteEntry entry, StorageProfile profile,
                                 QByteArray url, QByteArray nonce, Router::Operation operation)
{
    const QString address = streamingProxyAddress(url, nonce);
    // A throw here skips the lines below, which keeps an address that nothing serves out of the
    // entries.
    startStreamingProxy(profile);
    giveStreamAddress(context.parts, entry, address);
    // The system player takes the address directly, so no preview page opens.
    if (Platform::playsProxyStreamsInSystemPlayer()) {
        openExternalUrl(QUrl(address));
        co_return;
    }
    const QString location = filePreviewLocation(entry.id);
    co_await context.router.navigate(operation, location);
}

QCoro::Task<> probe(EntryActionContext context, RemoteEntry entry, StorageProfile profile, Router::Operation operation)
{
    const QByteArray url = resolveDownloadUrl(entry, false, profile);
    const QByteArray header = co_await readFileHeader(url);
    // The magic is checked before the length: a short or empty object without it still opens as a
    // plain preview, while one with the magic but fewer than 32 bytes is cut off and throws below.
    if (!header.startsWith(RcloneChunkCipher::fileMagic())) {
        const QString location = filePreviewLocation(entry.id);
        co_await context.router.navigate(operation, location);
        co_return;
    }
    if (header.size() < headerSize)
        throw std::runtime_error("The object ends inside its header");
    // Reported before the platform check, so attempts on platforms that cannot stream count too.
    startFeatureUseReport(context.parts.usageReporter(), usageFeatureName(UsageFeature::encVidStreaming));
    if (!Platform::streamsEncryptedVideo()) {
        Feedback::instance().showErrorToast(encryptedVideoOnWebMessage);
        co_return;
    }
    ToastOptions brief;
    brief.durationMs = experimentalPlayoutMessageMs;
    Feedback::instance().showToast(experimentalPlayoutMessage, brief);
    try {
        // The header is exactly headerSize bytes here, so what follows the magic is the whole
        // nonce: 32 - 8 = 24 bytes in the rclone format.
        const QByteArray nonce = header.sliced(RcloneChunkCipher::magicSize);
        co_await streamThroughProxy(context, entry, profile, url, nonce, operation);
    } catch (const std::exception& error) {
        // Handled here because the outer handler would only log it and leave the user without a
        // message.
        instanceLogger().warning(errorText(error));
        Feedback::instance().showErrorToast(proxyStartFailedMessage);
    }
}

} // namespace

QCoro::Task<QByteArray> readFileHeader(QByteArray url)
{
    // Range ends are inclusive, so a 32-byte header is asked for as bytes=0-31.
    const S3Headers headers{{QStringLiteral("range"), QStringLiteral("bytes=0-%1").arg(headerSize - 1)},
                            {QStringLiteral("cache-control"), QStringLiteral("no-cache")}};
    S3StreamedResponse response = co_await sendGetRequest(url, headers, nullptr);
    QByteArray header;
    try {
        co_await response.readPieces([&header](QByteArrayView piece) {
            // Takes only what is still needed: with 20 bytes held, a piece of 100 adds 12. A body
            // that ends early gives a shorter result, which the caller must check.
            header.append(piece.first(std::min(piece.size(), headerSize - header.size())));
            // Throwing is how the read is left midway. The catch below takes this type alone, so
            // real read errors still reach the caller.
            if (header.size() == headerSize)
                throw HeaderComplete{};
        });
    } catch (const HeaderComplete&) {
    }
    co_return header;
}

QCoro::Task<> openEncryptedVideo(EntryActionContext context, RemoteEntry entry, StorageProfile profile,
                                 Router::Operation operation)
{
    // Lives in the coroutine frame, so it spans the awaits below and is released on success and
    // failure alike.
    ProgressDialogGuard dialog;
    try {
        co_await probe(context, entry, profile, operation);
    } catch (const std::exception& error) {
        // The user sees nothing of it: the preview simply does not open.
        instanceLogger().warning(QStringLiteral("Encrypted video check failed: ") + errorText(error));
    }
}

} // namespace tessary
