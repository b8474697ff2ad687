/*
 * Splits keys as plain text at the last slash, once a single trailing one is dropped.
 */
#include "transfers/EntryPath.h"

namespace tessary {

namespace {

QString withoutTrailingSlash(const QString& path)
{
    return path.endsWith(u'/') ? path.chopped(1) : path;
}

} // namespace

QString lastPathSegment(const QString& path)
{
    const QString trimmed = withoutTrailingSlash(path);
    return trimmed.mid(trimmed.lastIndexOf(u'/') + 1);
}

QString parentFolderKey(const QString& path)
{
    const QString trimmed = withoutTrailingSlash(path);
    // Without a slash lastIndexOf gives -1, so left(0) yields the root's empty key.
    return trimmed.left(trimmed.lastIndexOf(u'/') + 1);
}

} // namespace tessary
