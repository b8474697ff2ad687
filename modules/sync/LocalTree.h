#pragma once

#include "sync/SyncTree.h"

#include <QString>
#include <QCoro/QCoroTask>
#include <stdexcept>

namespace tessary {

class Logger;

// A local folder that cannot be walked: an entry that is neither file nor folder, or a folder
// the system refuses to list.
class LocalTreeError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Every file and folder under localRoot (hidden ones too), keyed by its path relative to the
// root ("a/b.txt", folders without a trailing "/"), in walk order: a folder's entries by name,
// each folder's content right after it. Links are followed. A folder that is already on the path
// from the root (a link to an ancestor, a bind mount of one) is listed but not entered, and
// "Link loop, not followed: " + rel goes to `logger`. Files carry their modification time in
// UTC, truncated to milliseconds as every stored local time is. An entry of another kind stops
// the walk with LocalTreeError "Unknown file type: " and "notFound" (a dangling link), "pipe",
// "unixDomainSock" or "other". The walk runs on a worker thread.
QCoro::Task<SyncTree> localTree(QString localRoot, Logger logger);

} // namespace tessary
