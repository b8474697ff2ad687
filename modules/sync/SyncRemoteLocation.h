#pragma once

#include <QString>
#include <optional>

namespace tessary {

// Why the remote location typed for a new pair cannot be used, or nothing. Empty text fails with
// the catalogue's "field_cannot_be_empty"; a text starting with "/" other than "/" itself (the
// bucket root) would make keys outside the bucket's folders.
std::optional<QString> remoteLocationError(const QString& text);
// The pair's remotePath: the text with every trailing "/" removed and one added ("/" stays "/").
QString pairRemotePath(const QString& text);

} // namespace tessary
