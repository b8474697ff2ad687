#pragma once

#include "browser/listing/EntryActionContext.h"
#include "core/Router.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QByteArray>
#include <QCoro/QCoroTask>

namespace tessary {

// Texts of the encrypted-video open.
inline const QString encryptedVideoOnWebMessage = QStringLiteral(
    "Encrypted video streaming currently not supported on Web. Other platforms will be supported in Q3/Q4 2023. "
    "Please use Download/Open functions.");
inline const QString experimentalPlayoutMessage = QStringLiteral("Experimental encrypted video playout");
inline constexpr int experimentalPlayoutMessageMs = 1000;
inline const QString proxyStartFailedMessage = QStringLiteral(
    "Failed to start decryption proxy on port: 11551. Encrypted video play out might not work properly. "
    "Check logs for more information.");

// The first bytes of an object, at most the rclone file header (32 bytes): a GET of that range
// whose body, whatever the status, is read only that far before the request is aborted, so a
// server that ignores the range never streams the whole object.
QCoro::Task<QByteArray> readFileHeader(QByteArray url);

// Opens a video of an encrypted profile behind the blocking progress dialog. An object in
// rclone's format streams through the local decrypting proxy: the proxy starts with `profile`,
// and only then the entry carries the proxy address (in the listing, the entry cache and the
// preview state) and the preview page opens with `operation` (push from a listing, replace when
// paging). An object in another format opens its preview as it is. A failure before the proxy
// start only closes the dialog (it is logged); a failed start is an error toast and leaves the
// entry without a stream address.
QCoro::Task<> openEncryptedVideo(EntryActionContext context, RemoteEntry entry, StorageProfile profile,
                                 Router::Operation operation);

} // namespace tessary
