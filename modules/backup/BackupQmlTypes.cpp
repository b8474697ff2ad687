#include "backup/BackupQmlTypes.h"

#include "backup/AlbumEntriesState.h"
#include "backup/BackupAlbumCardState.h"
#include "backup/BackupAlbumPreviewState.h"
#include "backup/BackupScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerBackupQmlTypes()
{
    qmlRegisterType<AlbumEntriesState>("Tessary.Backup", 1, 0, "AlbumEntriesState");
    qmlRegisterType<BackupScreenState>("Tessary.Backup", 1, 0, "BackupScreenState");
    qmlRegisterType<BackupAlbumCardState>("Tessary.Backup", 1, 0, "BackupAlbumCardState");
    qmlRegisterType<BackupAlbumPreviewState>("Tessary.Backup", 1, 0, "BackupAlbumPreviewState");
}

} // namespace tessary
