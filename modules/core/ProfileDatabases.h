#pragma once

#include "platform/SqliteDatabase.h"
#include "storage/StorageProfile.h"

#include <QString>
#include <map>
#include <memory>

namespace tessary {

struct AppDirectories;

// One database file of the same name in the data folder of every profile (profileDataDirectory).
// Each profile's file is opened on first use and kept open, so runs bound to different profiles
// can work side by side. A failed open is not kept: the next call tries again, so a folder that
// could not be made once does not disable the store until a restart.
class ProfileDatabases {
public:
    // `createSchema` makes the file's tables and sets its user_version (SqliteDatabase).
    ProfileDatabases(const AppDirectories& directories, QString fileName, QString what, const char* createSchema);

    // The profile's open database. Throws DatabaseError "Web not supported" where the app keeps
    // no local folders, AppDirectoryError when the data folder is not set up or cannot be made,
    // and DatabaseError when the file cannot be opened.
    SqliteDatabase& open(const StorageProfile& profile);

private:
    const AppDirectories& directories_;
    QString fileName_;
    QString what_;
    const char* createSchema_;
    std::map<QString, std::unique_ptr<SqliteDatabase>> databases_; // by profile directory key
};

} // namespace tessary
