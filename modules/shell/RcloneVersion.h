#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

namespace tessary {

// v1.63.0: the first rclone whose mount and crypt options the drive mount relies on.
constexpr qint64 minimumRcloneVersion = 163000;

// The version number (a * 100000 + b * 1000 + c) of the first "rclone vX.Y.Z" in the output of
// `rclone --version`; nullopt when the output names no version or one that is not three numbers
// ("rclone v*", "rclone v1.63").
std::optional<qint64> rcloneVersionNumber(const QString& versionOutput);

} // namespace tessary
