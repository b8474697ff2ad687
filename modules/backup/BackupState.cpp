/*
 * Gives each phase its text and builds the start state with a cancel token already in place.
 */
#include "backup/BackupState.h"

#include "storage/S3Transport.h"

namespace tessary {

QString toString(BackupProgressEnum progress)
{
    switch (progress) {
    case BackupProgressEnum::idle: return QStringLiteral("BackupProgressEnum.idle");
    case BackupProgressEnum::inProgress: return QStringLiteral("BackupProgressEnum.inProgress");
    case BackupProgressEnum::inBackground: return QStringLiteral("BackupProgressEnum.inBackground");
    case BackupProgressEnum::done: return QStringLiteral("BackupProgressEnum.done");
    }
    // Reached only by a value outside the enum; without a default case, compilers can warn about a
    // missing one.
    return {};
}

BackupState BackupState::initial()
{
    BackupState state;
    state.cancelToken = std::make_shared<S3CancelToken>();
    return state;
}

} // namespace tessary
