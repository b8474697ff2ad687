#pragma once

#include "browser/listing/EntryActionContext.h"
#include "transfers/RemoteEntry.h"

#include <QCoro/QCoroTask>

namespace tessary {

// Texts of a file tap that opens no preview.
inline const QString trashPreviewMessage = QStringLiteral("File preview in Trash not yet available.");
inline const QString notPreviewableMessage =
    QStringLiteral("File preview not available. Use \"Open\", \"Download\" or \"Preview as text\" instead.");
inline const QString notPreviewableOnWebMessage =
    QStringLiteral("File preview not available. Use \"Download\" or \"Preview as text\" instead.");

// What a tap on a file of a listing does, with the profile its location's entries belong to (a
// received share's in its page): in a versioned trash a toast; a kind without a preview a
// snackbar; a video of an encrypted profile the encrypted-video open; anything else pushes its
// preview page. Throws NoActiveProfileError without a profile.
QCoro::Task<> openFileEntry(EntryActionContext context, RemoteEntry entry);

} // namespace tessary
