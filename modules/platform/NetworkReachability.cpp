/*
 * Answers whether the network is up from the test override first and Qt's reachability backend
 * second, and signals changes from either source.
 */
#include "platform/NetworkReachability.h"

#include <QNetworkInformation>

namespace tessary {

NetworkReachability& NetworkReachability::instance()
{
    static NetworkReachability reachability;
    return reachability;
}

NetworkReachability::NetworkReachability()
    : backendLoaded_(QNetworkInformation::loadBackendByFeatures(QNetworkInformation::Feature::Reachability))
{
    if (!backendLoaded_)
        return;
    connect(QNetworkInformation::instance(), &QNetworkInformation::reachabilityChanged, this, [this] {
        // While an override stands, isUp() does not follow the system, so announcing its changes
        // would contradict it.
        if (!override_)
            Q_EMIT upChanged(systemSaysUp());
    });
}

bool NetworkReachability::systemSaysUp() const
{
    return !backendLoaded_ ||
           QNetworkInformation::instance()->reachability() != QNetworkInformation::Reachability::Disconnected;
}

bool NetworkReachability::isUp() const
{
    return override_.value_or(systemSaysUp());
}

void NetworkReachability::overrideForTesting(std::optional<bool> up)
{
    // Compares the effective answers: posing as down while the system is already disconnected
    // emits nothing.
    const bool before = isUp();
    override_ = up;
    if (isUp() != before)
        Q_EMIT upChanged(isUp());
}

} // namespace tessary
