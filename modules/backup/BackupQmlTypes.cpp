/*
 * Registers four backup state classes with QML as types it can name but not instantiate; the text
 * beside each is the error QML reports when a document tries to create one.
 */
#include "backup/BackupQmlTypes.h"

#include "backup/AlbumEntriesState.h"
#include "backup/BackupAlbumCardState.h"
#include "backup/BackupAlbumPreviewState.h"
#include "backup/BackupScreenState.h"

#include <QQmlEngine>

namespace tessary {

// Call this before loading a document that imports Tessary.Backup 1.0. The shown states take a
// BackupService reference in their constructors, which QML cannot supply, so C++ has to build
// them.
void registerBackupQmlTypes()
{
    qmlRegisterUncreatableType<AlbumEntriesState>("Tessary.Backup", 1, 0, "AlbumEntriesState",
                                                  QStringLiteral("Made by backupScreens.albumEntriesState(screen)"));
    qmlRegisterUncreatableType<BackupScreenState>("Tessary.Backup", 1, 0, "BackupScreenState",
                                                  QStringLiteral("Made by backupScreens.backupState(screen)"));
    qmlRegisterUncreatableType<BackupAlbumCardState>("Tessary.Backup", 1, 0, "BackupAlbumCardState",
                                                     QStringLiteral("Made by backupScreens.albumCardState(card)"));
    qmlRegisterUncreatableType<BackupAlbumPreviewState>("Tessary.Backup", 1, 0, "BackupAlbumPreviewState",
                                                        QStringLiteral("Made by backupScreens.albumPreviewState(screen)"));
}

} // namespace tessary
