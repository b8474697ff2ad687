/*
 * Sets up and tears down the services around a download. The box store is one instance for the
 * whole process, so two harnesses must not be alive at once.
 */
#include "support/DownloadHarness.h"

#include "platform/BoxStore.h"

#include <stdexcept>

namespace tessary::test {

DownloadHarness::DownloadHarness(const StorageProfile& profile)
{
    if (!boxDir.isValid())
        throw std::runtime_error("no temporary folder for the box store");
    // Closes boxes left open by earlier code before the store moves to this harness's folder.
    BoxStore::instance().closeAll();
    BoxStore::instance().init(boxDir.path());
    session.setActiveProfile(profile);
    manager = std::make_unique<TransferManager>(notifications, downloads, uploads, session);
}

DownloadHarness::~DownloadHarness()
{
    // The manager goes first, while the boxes it saves into are still open.
    manager.reset();
    BoxStore::instance().closeAll();
}

const DownloadTransfer& DownloadHarness::transfer(const QString& fingerprint) const
{
    const AnyTransfer* found = std::as_const(*manager).transfers().find(fingerprint);
    if (!found || !std::holds_alternative<DownloadTransfer>(*found))
        throw std::runtime_error("no download transfer under " + fingerprint.toStdString());
    return std::get<DownloadTransfer>(*found);
}

} // namespace tessary::test
