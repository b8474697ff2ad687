/*
 * Both triggers, loaded queues and a network coming up, lead to one check that acts when both
 * conditions hold. While offline the pending flag stays set, so the next connection tries again.
 */
#include "shell/RestoredUploadsStarter.h"

#include "core/CrashReporter.h"
#include "platform/NetworkReachability.h"
#include "transfers/TransferManager.h"

namespace tessary {

RestoredUploadsStarter::RestoredUploadsStarter(TransferManager& manager, NetworkReachability& network)
    : manager_(manager), network_(network)
{
    connect(&network_, &NetworkReachability::upChanged, this, [this](bool up) {
        if (up)
            startWhenUp();
    });
}

void RestoredUploadsStarter::queuesLoaded()
{
    pending_ = true;
    startWhenUp();
}

void RestoredUploadsStarter::startWhenUp()
{
    if (!pending_ || !network_.isUp())
        return;
    // Cleared even for an empty queue, so later reconnections start nothing until queuesLoaded()
    // is called again.
    pending_ = false;
    if (!manager_.waitingQueue().isEmpty())
        startReported(QStringLiteral("The restored uploads"), manager_.runUploads());
}

} // namespace tessary
