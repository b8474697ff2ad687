/*
 * Makes the two sync screen states known to QML as types it can name but not create; an attempt to
 * create one fails with the text given here, which names its maker.
 */
#include "sync/SyncQmlTypes.h"

#include "sync/SyncConflictsScreenState.h"
#include "sync/SyncScreenState.h"

#include <QQmlEngine>

namespace tessary {

void registerSyncQmlTypes()
{
    qmlRegisterUncreatableType<SyncScreenState>("Tessary.Sync", 1, 0, "SyncScreenState",
                                                QStringLiteral("Made by syncScreens.foldersState(screen)"));
    qmlRegisterUncreatableType<SyncConflictsScreenState>("Tessary.Sync", 1, 0, "SyncConflictsScreenState",
                                                         QStringLiteral("Made by syncScreens.conflictsState(screen)"));
}

} // namespace tessary
