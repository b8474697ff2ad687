/*
 * Opens one SQLite file per profile folder on demand and caches it by directory key, so profiles
 * with equal keys share a connection.
 */
#include "core/ProfileDatabases.h"

#include "core/ProfileDataDirectory.h"
#include "platform/Platform.h"

namespace tessary {

// Keeps a reference to directories and the bare createSchema pointer, so both must outlive this
// object.
ProfileDatabases::ProfileDatabases(const AppDirectories& directories, QString fileName, QString what,
                                   const char* createSchema)
    : directories_(directories), fileName_(std::move(fileName)), what_(std::move(what)), createSchema_(createSchema)
{
}

SqliteDatabase& ProfileDatabases::open(const StorageProfile& profile)
{
    if (!Platform::hasLocalAppFolders())
        throw DatabaseError("Web not supported");
    const QString key = profileDirectoryKey(profile);
    auto found = databases_.find(key);
    if (found == databases_.end()) {
        const QString path = profileDataDirectory(directories_.data, profile).path + u'/' + fileName_;
        // The database is built before emplace runs, so a throwing open leaves no entry.
        found = databases_.emplace(key, std::make_unique<SqliteDatabase>(path, what_, createSchema_)).first;
    }
    return *found->second;
}

} // namespace tessary
