#pragma once

#include <QString>
#include <optional>

namespace tessary {

// How the remote entry of a finished upload is typed.

// The extension of a plain path's last segment as media kinds are looked up: the text after its
// last ".", without leading dots, lower-cased; none for a name without one (".bashrc" has none).
std::optional<QString> uploadedEntryExtension(const QString& plainPath);

// The entry type of an uploaded plain path: the media kind of its extension, or "file".
QString uploadedEntryType(const QString& plainPath);

} // namespace tessary
