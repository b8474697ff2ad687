#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// A share-link address this installation has not been given.
class ShareLinkConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The outside pages share links lead to (configuration).
struct ShareLinkAddresses {
    // The share-link web viewer's base address; links are it + "/s/" + the manifest's address.
    QString viewer;
    // The roadmap page about secure sharing, linked from the warning before a key is copied.
    QString secureSharingPage;

    // TESSARY_SHARE_VIEWER_URL (empty unless a deployment sets it) and TESSARY_SECURE_SHARING_URL
    // (the product's roadmap board unless set).
    static ShareLinkAddresses configured();

    // The viewer's base without a trailing "/". Throws ShareLinkConfigurationError naming
    // TESSARY_SHARE_VIEWER_URL when it is not an http(s) address, so no link points nowhere.
    QString viewerBase() const;
};

} // namespace tessary
