#pragma once

#include <QString>
#include <optional>

namespace tessary {

// The media kind of a file extension ("video", "audio", "image", "pdf", "word", "spreadsheet",
// "powerPoint", "text", "archive"), or none. The extension is prepared as mediaKindExtension does.
// Extension lists come first, then the MIME type of a table compiled in, so the answer is the
// same on every machine.
std::optional<QString> mediaKindForPath(const QString& extension);

// The extension of a plain path's last segment as media kinds are looked up: the text after its
// last ".", without leading dots, lower-cased; none for a name without one (".bashrc" has none).
std::optional<QString> mediaKindExtension(const QString& plainPath);

// The type of a file entry of that plain path: its media kind, or "file". Uploads and listings
// type their entries with it.
QString entryTypeForPath(const QString& plainPath);

} // namespace tessary
