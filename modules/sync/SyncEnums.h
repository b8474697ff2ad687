#pragma once

#include "sync/SyncStoredForms.h"

#include <QString>

namespace tessary {

// The value orders are fixed: the sync screens index their labels by them.

// What a folder pair may do on each side.
enum class SyncMode { twoway, tolocal, tolocal_keepdeleted, tocloud, tocloud_keepdeleted, tocloud_compat };

// Why a sync left a path alone instead of transferring it.
enum class ConflictType {
    deleted_locally_remote_exists,
    different_versions,
    different_versions_encryption,
    different_versions_multipart,
    remote_update_local_changed,
    deleted_remotely_local_noinfo,
    deleted_remotely_local_untracked,
    deleted_remotely_local_unknown,
};

// What the user chose for a conflict.
enum class ConflictResolution { upload, download, remote_delete, local_delete, ignore, assume_unverified_hash_correct };

// The value's name, as the databases store it ("twoway").
QString enumName(SyncMode mode);
QString enumName(ConflictType type);
QString enumName(ConflictResolution resolution);

// The enum's name, a dot and the value's name ("SyncMode.twoway"), as logs show it.
QString enumText(SyncMode mode);
QString enumText(ConflictType type);
QString enumText(ConflictResolution resolution);

// The value of a stored name; throws SyncRecordError for a name that is not among the values.
template<typename Enum>
Enum enumFromName(const QString& name);

} // namespace tessary
