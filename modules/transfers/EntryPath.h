#pragma once

#include <QString>

namespace tessary {

// Walking object keys and plain paths as texts ("/"-separated, never the local file system's
// rules). One trailing "/" marks a folder and is ignored; keys other tools write may start with
// "/" or hold "//", and every step up still shortens the text, so a walk to the root ends.

// The last segment: "a/b/" gives "b", "c.txt" gives "c.txt", "a//b" gives "b", "/" gives "".
QString lastPathSegment(const QString& path);

// The key of the containing folder, ending with "/", or "" for the bucket root: "a/b/" lies in
// "a/", "c.txt" and "a/" at the root, "/x" in "/" (a folder as S3 lists it), and "/" at the root.
QString parentFolderKey(const QString& path);

} // namespace tessary
