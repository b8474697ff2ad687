#pragma once

#include <QObject>
#include <optional>

namespace tessary {

// Whether the network is up, as far as the system says: the reachability of Qt's network
// information backend when one that knows it loads (anything but "disconnected" counts as up: a
// bucket may be on the local network), else always up. Tests pose as down or up. Used from the UI
// thread.
class NetworkReachability : public QObject {
    Q_OBJECT
public:
    static NetworkReachability& instance();

    bool isUp() const;

    // Poses as down (false) or up (true) until reset with none; announces the change.
    void overrideForTesting(std::optional<bool> up);

Q_SIGNALS:
    void upChanged(bool up);

private:
    NetworkReachability();
    bool systemSaysUp() const;

    bool backendLoaded_ = false;
    std::optional<bool> override_;
};

} // namespace tessary
