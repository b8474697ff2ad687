#pragma once

#include <QString>
#include <optional>

namespace tessary {

// The "notifId" of the transfer notifications; a tap on one opens the transfers screen.
inline constexpr char transferNotificationKind[] = "L01";

// The tap payload of a notification of that kind: compact JSON {"notifId":"<kind>"}.
QString notificationPayload(const QString& notifId);

// The named route a tap with this payload opens: "transfers" for "L01"; none for any other kind,
// for a payload without "notifId", and for a payload that is not a JSON object.
std::optional<QString> notificationTapRoute(const QString& payload);

} // namespace tessary
