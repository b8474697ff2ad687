#include "backup/BackupQmlTypes.h"

#include "backup/AlbumEntriesState.h"
#include "backup/BackupScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerBackupQmlTypes()
{
    qmlRegisterType<AlbumEntriesState>("Tessary.Backup", 1, 0, "AlbumEntriesState");
    qmlRegisterType<BackupScreenState>("Tessary.Backup", 1, 0, "BackupScreenState");
}

} // namespace tessary
