/*
 * Reads the deployment's outside addresses from the environment and builds the address an account
 * e-mail leads back to.
 */
#include "account/AccountLinks.h"

#include "account/AccountErrors.h"
#include "account/JsonHttpClient.h"
#include "platform/Platform.h"

namespace tessary {

AccountLinks configureAccountLinks()
{
    // Trimming makes a value of blanks count as empty, so it is reported as not configured.
    return {qEnvironmentVariable("TESSARY_WEB_APP_URL").trimmed(), qEnvironmentVariable("TESSARY_SUPPORT_ADDRESS").trimmed()};
}

QString accountRedirectAddress(AccountLinkPage page, const AccountLinks& links)
{
    const QString path = page == AccountLinkPage::login ? QStringLiteral("/login") : QStringLiteral("/password-change");
    // Decided before the web address is looked at, so a platform that opens these links itself
    // needs no configured web app and cannot throw here.
    if (Platform::opensAccountLinksInApp())
        return QStringLiteral("tessary://tessary") + path;
    if (links.webApp.isEmpty())
        throw ServiceConfigurationError("The web app address (TESSARY_WEB_APP_URL) is not configured");
    const std::optional<QUrl> url = serviceUrl(links.webApp, path);
    if (!url)
        throw ServiceConfigurationError("The web app address (TESSARY_WEB_APP_URL) is not an http(s) address");
    return url->toString();
}

} // namespace tessary
