#include "backup/BackupQmlTypes.h"

#include "backup/BackupScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerBackupQmlTypes()
{
    qmlRegisterType<BackupScreenState>("Tessary.Backup", 1, 0, "BackupScreenState");
}

} // namespace tessary
