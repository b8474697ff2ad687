/*
 * Writes and reads the JSON text that links a notification to the route its tap opens.
 */
#include "core/NotificationRouting.h"

#include <nlohmann/json.hpp>

namespace tessary {

QString notificationPayload(const QString& notifId)
{
    nlohmann::ordered_json payload;
    payload["notifId"] = notifId.toStdString();
    return QString::fromStdString(payload.dump());
}

std::optional<QString> notificationTapRoute(const QString& payload)
{
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_object check below.
    const auto json = nlohmann::json::parse(payload.toStdString(), nullptr, false);
    if (!json.is_object())
        return std::nullopt;
    const auto notifId = json.find("notifId");
    if (notifId == json.end() || !notifId->is_string())
        return std::nullopt;
    if (notifId->get<std::string>() == transferNotificationKind)
        return QStringLiteral("transfers");
    return std::nullopt;
}

} // namespace tessary
