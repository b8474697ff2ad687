#pragma once

#include <QDateTime>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tessary {

// The longest validity S3 allows a presigned address, and so a share link: 7 days.
inline constexpr qint64 maxShareLinkExpirySeconds = 604800;

// An "expiresAt" option that is no date-time.
class ShareLinkExpiryError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The validity in seconds of a link created at `now`: the longest without a chosen time, else the
// whole seconds until it, at most the longest. A time at or before now gives 0 or less, which the
// presigner refuses before anything is written.
qint64 shareLinkExpirySeconds(const std::optional<QString>& expiresAt, const QDateTime& now);

// The text the "Valid until" field stores: ISO 8601 with seconds and the offset the time was
// chosen in, so it parses back as the same instant.
QString shareLinkExpiresAtText(const QDateTime& time);
// The instant of such a text. Throws ShareLinkExpiryError when it is none.
QDateTime parseShareLinkExpiresAt(const QString& text);

} // namespace tessary
