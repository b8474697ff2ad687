#pragma once

#include <QString>

namespace tessary {

// The outside addresses the account flows hand to the user or to the account service.
struct AccountLinks {
    QString webApp;  // the web app's base address (http or https)
    QString support; // where users are told to write when an account cannot be set up
};

// The links of this installation: TESSARY_WEB_APP_URL and TESSARY_SUPPORT_ADDRESS. Both are
// empty unless a deployment sets them.
AccountLinks configureAccountLinks();

// The pages an account e-mail's link leads to.
enum class AccountLinkPage { login, passwordChange };

// Where the link of a sign-up confirmation (login) or a password reset mail (passwordChange)
// leads: the app's own "tessary://tessary/..." where the app opens such links, else the web app's
// page of that name. Throws ServiceConfigurationError naming TESSARY_WEB_APP_URL when the web app
// is needed and not configured as an http(s) address, so no mail points nowhere.
QString accountRedirectAddress(AccountLinkPage page, const AccountLinks& links = configureAccountLinks());

} // namespace tessary
