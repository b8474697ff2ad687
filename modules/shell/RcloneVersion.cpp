/*
 * Picks the first version in rclone's output and leaves its validation to versionNumber.
 */
#include "shell/RcloneVersion.h"

#include "core/ReleaseCheck.h"

#include <QRegularExpression>
#include <stdexcept>

namespace tessary {

std::optional<qint64> rcloneVersionNumber(const QString& versionOutput)
{
    // Short and wildcard forms match too, so they are rejected rather than skipped for a later
    // match; "rclone v1.65.2" yields 165002.
    static const QRegularExpression pattern(QStringLiteral(R"(rclone v(\*|\d+(\.\d+){0,2}(\.\*)?))"));
    const QRegularExpressionMatch match = pattern.match(versionOutput);
    if (!match.hasMatch())
        return std::nullopt;
    try {
        return versionNumber(match.captured(1));
    } catch (const std::invalid_argument&) {
        return std::nullopt;
    }
}

} // namespace tessary
