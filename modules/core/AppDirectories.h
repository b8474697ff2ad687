#pragma once

#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace tessary {

// A local directory the app keeps files in.
class AppDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct AppDirectory {
    QString path;

    // path + "/" + name, created with all missing parents; throws AppDirectoryError when it cannot
    // be created. The name may hold several levels ("a/b").
    AppDirectory subdirectory(const QString& name) const;

    bool operator==(const AppDirectory&) const = default;
};

// The two directories every local store derives its paths from.
//  - data: the application-support directory (survives restarts).
//  - temp: the document cache, where decrypted previews are kept. It is a private folder of the
//    user ("tessary" under the user's cache directory, mode 0700, owned by the user, never a
//    symbolic link), not a predictable name in the shared temporary directory.
// Both stay unset until initAppDirectories has run, and on the web.
struct AppDirectories {
    std::optional<AppDirectory> data;
    std::optional<AppDirectory> temp;
};

// Fills both directories; throws AppDirectoryError when either cannot be made safely.
QCoro::Task<> initAppDirectories(AppDirectories& directories);

// Creates (or checks) a folder only its owner can enter: mode 0700, owned by the current user,
// not a symbolic link. An existing folder with wider permissions is narrowed; a symbolic link or
// a folder of another user is refused with AppDirectoryError.
void ensurePrivateDirectory(const QString& path);

} // namespace tessary
