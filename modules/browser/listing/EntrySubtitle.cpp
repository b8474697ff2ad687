/*
 * Builds the two texts under an entry's name, its parent folder and its date with size. Both
 * return an empty string when the entry or the listing gives them nothing to show.
 */
#include "browser/listing/EntrySubtitle.h"

#include "core/ByteSize.h"

#include <QLocale>

namespace tessary {

QString entryParentPathLine(const RemoteEntry& entry, std::optional<LocationKind> location,
                            std::optional<bool> supportVersioning)
{
    const bool mixesFolders = location == LocationKind::RecentLocation
        || location == LocationKind::SearchResultsLocation
        || (location == LocationKind::TrashRootLocation && supportVersioning.value_or(true));
    if (!mixesFolders || !entry.filePath)
        return {};
    QString path = *entry.filePath;
    // Folder paths end in a slash, which would otherwise count as the separator: "a/b/" becomes
    // "a/b" and yields "a".
    while (path.endsWith(QLatin1Char('/')))
        path.chop(1);
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash <= 0 ? QString() : path.left(slash);
}

QString albumEntrySubtitleText(const RemoteEntry& entry, const QString& datePattern)
{
    if (entry.type == QLatin1String("folder") || !entry.updatedAt || !entry.fileSize)
        return {};
    // The fixed locale keeps month and day names in English whatever the system language.
    const QString date = QLocale(QLocale::English, QLocale::UnitedStates).toString(*entry.updatedAt, datePattern);
    if (date.isEmpty())
        return {};
    return date + QStringLiteral(" \u00B7 ") + formatByteSize(*entry.fileSize);
}

} // namespace tessary
