#include "transfers/UploadedEntryNaming.h"

namespace tessary {

namespace {

// The browser's media-kind table is not part of this build yet; until it is, every uploaded entry
// is typed "file", which the browser refines by the same table when it lists the entry.
std::optional<QString> mediaKindForExtension(const QString&)
{
    return std::nullopt;
}

} // namespace

std::optional<QString> uploadedEntryExtension(const QString& plainPath)
{
    const QString lastSegment = plainPath.section(u'/', -1);
    const qsizetype dot = lastSegment.lastIndexOf(u'.');
    if (dot <= 0)
        return std::nullopt;
    QString extension = lastSegment.mid(dot + 1);
    if (extension.isEmpty())
        return std::nullopt;
    return extension.toLower();
}

QString uploadedEntryType(const QString& plainPath)
{
    const auto extension = uploadedEntryExtension(plainPath);
    const auto kind = extension ? mediaKindForExtension(*extension) : std::nullopt;
    return kind.value_or(QStringLiteral("file"));
}

} // namespace tessary
