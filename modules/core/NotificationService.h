#pragma once

namespace tessary {

// Local notifications. Only Android and iOS show them; on the desktop the platform service is
// never initialised and the service is a no-op layer.
class NotificationService {
public:
    NotificationService() = default;

    // Starts the platform initialisation where notifications exist; does nothing on the desktop.
    void init();
};

} // namespace tessary
