/*
 * Adds four child routes under "backup" to the route table, each naming its screen; the preview
 * route alone also turns the navigation's extra value into screen arguments.
 */
#include "backup/BackupRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

void registerBackupRoutes(RouteTable& table)
{
    using K = RoutePageKind;
    const QString backup = QStringLiteral("backup");
    table.addChild(QStringLiteral("albumEntries"), QStringLiteral("albumEntries"), K::Builder, backup,
                   QStringLiteral("AlbumEntriesScreen"));
    table.addChild(QStringLiteral("backupController"), std::nullopt, K::Builder, backup, QStringLiteral("BackupControllerPage"));
    table.addChild(QStringLiteral("backupAlbumSelection"), std::nullopt, K::Builder, backup,
                   QStringLiteral("BackupAlbumSelectionScreen"));
    table.addChild(QStringLiteral("backupAlbumPreview"), std::nullopt, K::Builder, backup,
                   QStringLiteral("BackupAlbumPreviewScreen"))
        .arguments = [](const RouteMatch& match, const QVariant& extra) {
            // Runs for a navigation, not at registration. The extra value is converted to a string
            // and handed over under the key "album", so the caller must navigate with the album's
            // id as extra.
            return QVariantMap{{QStringLiteral("album"), requiredExtra(match, extra).toString()}};
        };
}

} // namespace tessary
