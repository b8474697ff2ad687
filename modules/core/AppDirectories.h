#pragma once

#include "platform/PrivateFiles.h"

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>

namespace tessary {

// A local directory the app keeps files in.
struct AppDirectory {
    QString path;

    // path + "/" + name, the folder itself and every level of name made private (mode 0700,
    // owned by the user; an existing wider level is narrowed); throws AppDirectoryError when one
    // cannot be. The name may hold several levels ("a/b").
    AppDirectory subdirectory(const QString& name) const;

    bool operator==(const AppDirectory&) const = default;
};

// The two directories every local store derives its paths from. Both are private folders of the
// user (mode 0700, owned by the user, narrowed when found wider), since what they hold is
// plaintext: the data folder keeps the boxes, the per-profile folders with their databases (plain
// names and paths that filename encryption hides from the server) and the decrypted offline
// copies; the cache keeps decrypted previews.
//  - data: the application-support directory (survives restarts). A symbolic link there is the
//    user's and is followed.
//  - temp: the document cache, "tessary" under the user's cache directory, never a symbolic link,
//    not a predictable name in the shared temporary directory.
// Both stay unset until initAppDirectories has run, and on the web.
struct AppDirectories {
    std::optional<AppDirectory> data;
    std::optional<AppDirectory> temp;
};

// Fills both directories; throws AppDirectoryError when either cannot be made safely.
QCoro::Task<> initAppDirectories(AppDirectories& directories);

} // namespace tessary
