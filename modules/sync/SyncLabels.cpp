/*
 * Maps a sync mode or a conflict kind to the English text shown for it, and a conflict kind also
 * to the action offered. Each function is a switch over one enum without a default and shares no
 * state, so a new enum value needs its own case in each switch over that enum.
 */
#include "sync/SyncLabels.h"

namespace tessary {

QString syncModeLabel(SyncMode mode)
{
    switch (mode) {
    case SyncMode::twoway: return QStringLiteral("Two-way");
    case SyncMode::tolocal: return QStringLiteral("To local");
    case SyncMode::tolocal_keepdeleted: return QStringLiteral("To local (don't delete locally)");
    case SyncMode::tocloud: return QStringLiteral("To remote");
    case SyncMode::tocloud_keepdeleted: return QStringLiteral("To remote (don't delete remotely)");
    case SyncMode::tocloud_compat: return QStringLiteral("To remote (compatibility mode)");
    }
    // Reached only by a value outside the cases above, such as an integer cast to the enum; the
    // label is then a null string.
    return {};
}

QString conflictLabel(ConflictType type)
{
    switch (type) {
    case ConflictType::deleted_locally_remote_exists: return QStringLiteral("Deleted locally, but remote version has changed");
    case ConflictType::different_versions: return QStringLiteral("Different versions on both sides");
    case ConflictType::different_versions_encryption: return QStringLiteral("Can't verify encrypted object (work in progress)");
    case ConflictType::different_versions_multipart:
        return QStringLiteral("Can't verify objects uploaded using multipart upload (work in progress)");
    case ConflictType::remote_update_local_changed: return QStringLiteral("Remote updated, but local version has changed");
    case ConflictType::deleted_remotely_local_noinfo: return QStringLiteral("Deleted remotely, but no cached version locally");
    case ConflictType::deleted_remotely_local_untracked: return QStringLiteral("Deleted remotely, but different version locally");
    case ConflictType::deleted_remotely_local_unknown: return QStringLiteral("Deleted remotely");
    }
    return {};
}

ConflictAction conflictAction(ConflictType type)
{
    switch (type) {
    case ConflictType::deleted_locally_remote_exists:
    case ConflictType::different_versions:
    case ConflictType::remote_update_local_changed:
        return ConflictAction::deleteEntry;
    // For these two kinds the contents could not be compared, so neither side is known to be the
    // outdated one.
    case ConflictType::different_versions_encryption:
    case ConflictType::different_versions_multipart:
        return ConflictAction::none;
    // The object is gone remotely while a local file remains. SyncRun's local pass answers a row
    // resolved as upload by sending the file again.
    case ConflictType::deleted_remotely_local_noinfo:
    case ConflictType::deleted_remotely_local_untracked:
    case ConflictType::deleted_remotely_local_unknown:
        return ConflictAction::markForUpload;
    }
    return ConflictAction::none;
}

} // namespace tessary
