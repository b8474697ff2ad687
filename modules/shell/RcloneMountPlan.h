#pragma once

#include "storage/StorageProfile.h"

#include <QList>
#include <QPair>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <optional>
#include <stdexcept>

namespace tessary {

// A profile whose id cannot name an rclone remote (a managed account id with characters rclone
// refuses in remote names).
class RcloneRemoteNameError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// The rclone remotes and the mount command of a profile's drive mount.
//
// The remotes are handed to rclone as RCLONE_CONFIG_<REMOTE>_<OPTION> variables of the child's
// environment rather than written with `rclone config create`: a command line is readable by
// every local user (ps, /proc/<pid>/cmdline), an environment only by the same user. So the S3
// secret and the (reversible) obscured master key never appear in an argument list, and the
// remotes are not kept in the user's rclone configuration file.
struct RcloneMountPlan {
    QString s3Remote;                  // "tessary_auto_" + profileShortIdWithoutKey
    std::optional<QString> cryptRemote; // "tessary_crypt_auto_" + profileShortId, when encrypted
    QList<QPair<QString, QString>> settings; // environment variables, in the order written

    // What is mounted: cryptRemote + ":" for an encrypted profile, else s3Remote + ":" + bucket.
    QString source;

    // The mount command's arguments after the executable. The "--" ends rclone's options, so the
    // source and the mount point are never read as flags whatever they start with.
    QStringList mountArguments(const QString& mountPoint, bool daemon) const;
    // The environment of the mount command: base plus the remote settings.
    QProcessEnvironment environment(QProcessEnvironment base) const;
};

inline const QString s3RemotePrefix = QStringLiteral("tessary_auto_");
inline const QString cryptRemotePrefix = QStringLiteral("tessary_crypt_auto_");

// The variable rclone reads option of remote from: the remote's name upper-cased with its
// characters kept ("-" included), the option upper-cased.
QString rcloneConfigVariable(const QString& remote, const QString& option);

// Throws RcloneRemoteNameError, and StorageProfileError when the profile lacks a connection field
// its ids need; std::invalid_argument when its master key is not Base64.
RcloneMountPlan rcloneMountPlan(const StorageProfile& profile);

// The endpoint rclone connects to: as entered when it names its scheme; with "http://" when the
// profile connects without TLS (rclone would otherwise assume HTTPS where the app speaks HTTP).
QString rcloneEndpoint(const StorageProfile& profile);

} // namespace tessary
