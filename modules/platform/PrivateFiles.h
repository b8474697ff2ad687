#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// A folder or file the app keeps its data in that cannot be made, or cannot be made private.
class AppDirectoryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What a symbolic link found where a private folder belongs is taken for.
enum class FolderLink {
    // A folder of disposable files (the document cache): the link is removed (never what it
    // points to) and a real folder made in its place.
    replace,
    // A folder of what the user keeps (the data folder and the folders in it): the link is the
    // user's own move of it elsewhere, so it is followed and its target made private instead;
    // replacing it would hide the user's data from the app.
    follow,
};

// Creates (or checks) a folder only its owner can enter: mode 0700, owned by the current user.
// Missing parents are made with the usual mode (they are not the app's). An existing folder with
// wider permissions is narrowed; a folder of another user, or something that is not a folder, is
// refused with AppDirectoryError.
void ensurePrivateDirectory(const QString& path, FolderLink link);

// Creates an empty file only its owner may read or write (0600, whatever the umask), or narrows an
// existing file to that. Throws AppDirectoryError when the file cannot be made or narrowed.
void ensurePrivateFile(const QString& path);

// Narrows the file to 0600 when it exists; a missing file is no error.
void narrowExistingFile(const QString& path);

} // namespace tessary
