#pragma once

#include <QObject>

namespace tessary {

class NetworkReachability;
class TransferManager;

// Runs the uploads that a profile's waiting queue still held when the app last stopped: once the
// profile's queues have loaded and the network is up (at once, or as soon as it comes up).
class RestoredUploadsStarter : public QObject {
    Q_OBJECT
public:
    RestoredUploadsStarter(TransferManager& manager, NetworkReachability& network);

    // The active profile's queues have all loaded.
    void queuesLoaded();

private:
    void startWhenUp();

    TransferManager& manager_;
    NetworkReachability& network_;
    bool pending_ = false;
};

} // namespace tessary
