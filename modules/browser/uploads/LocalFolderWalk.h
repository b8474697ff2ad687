#pragma once

#include "platform/DocumentTreeAccess.h"

#include <QString>
#include <functional>
#include <stdexcept>

namespace tessary {

// One entry met below a folder chosen for upload: its path as walked (through links), its path
// below the chosen folder with "/" between segments, what it is, and the name of its type when it
// is neither a file nor a folder ("link" for a link to nothing, "pipe", "socket", "device").
struct WalkedEntry {
    QString path;
    QString pathBelowFolder;
    LocalEntryKind kind = LocalEntryKind::file;
    QString type;
};

// A folder of the walk that cannot be listed.
class LocalFolderListingError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Walks the folder recursively in name order, following links, and hands every entry below it to
// visit, a folder before what it holds. A folder that is already an ancestor on the way from the
// chosen folder (reached again through a link) is handed over but not entered, so a link loop
// ends; the same folder reached on two separate ways is walked on both. Throws
// LocalFolderListingError for a folder it cannot list; what was visited before stays visited.
void walkLocalFolder(const QString& folder, const std::function<void(const WalkedEntry&)>& visit);

} // namespace tessary
