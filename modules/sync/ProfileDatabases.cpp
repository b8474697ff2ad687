/*
 * Keeps one SQLite database per profile folder, opened on first request and held for later ones.
 * The key from profileDirectoryKey both names the folder and indexes the map, so profiles with the
 * same key share a database.
 */
#include "sync/ProfileDatabases.h"

#include "core/AppDirectories.h"
#include "platform/Platform.h"

namespace tessary {

namespace {

// The folder of a profile's local stores, named by host and bucket.
AppDirectory profileDataFolder(const AppDirectory& data, const StorageProfile& profile)
{
    return data.subdirectory(profileDirectoryKey(profile));
}

} // namespace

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
        if (!directories_.data)
            throw AppDirectoryError("The data directory is not set up");
        const QString path = profileDataFolder(*directories_.data, profile).path + u'/' + fileName_;
        // The database is built before the map gains an entry, so a constructor that throws leaves
        // nothing behind and the next call tries again.
        found = databases_.emplace(key, std::make_unique<SqliteDatabase>(path, what_, createSchema_)).first;
    }
    return *found->second;
}

} // namespace tessary
