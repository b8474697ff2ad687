/*
 * Reads the two outside addresses from the environment and checks the viewer's only when a link
 * needs it, so a missing value does not disturb start-up.
 */
#include "browser/share/ShareLinkAddresses.h"

#include "browser/share/ShareManifest.h"
#include "core/AboutPage.h"

namespace tessary {

ShareLinkAddresses ShareLinkAddresses::configured()
{
    const QString page = qEnvironmentVariable("TESSARY_SECURE_SHARING_URL").trimmed();
    return {qEnvironmentVariable("TESSARY_SHARE_VIEWER_URL").trimmed(), page.isEmpty() ? appLinks::roadmap : page};
}

QString ShareLinkAddresses::viewerBase() const
{
    if (viewer.isEmpty())
        throw ShareLinkConfigurationError("The share-link viewer address (TESSARY_SHARE_VIEWER_URL) is not configured");
    if (!isWebAddress(viewer))
        throw ShareLinkConfigurationError("The share-link viewer address (TESSARY_SHARE_VIEWER_URL) is not an http(s) address");
    QString base = viewer;
    while (base.endsWith(u'/'))
        base.chop(1);
    return base;
}

} // namespace tessary
