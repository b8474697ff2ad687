/*
 * Starts the link options with download allowed, editing off, and password and expiry present but
 * null.
 */
#include "browser/ShareLinkState.h"

namespace tessary {

ShareLinkState::ShareLinkState()
{
    options_ = {{QStringLiteral("allowEdit"), false},
                {QStringLiteral("allowDownload"), true},
                {QStringLiteral("password"), QVariant()},
                {QStringLiteral("expiresAt"), QVariant()}};
}

} // namespace tessary
