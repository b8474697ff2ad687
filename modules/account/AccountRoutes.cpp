/*
 * Adds the four account screens to the route table, each as a top-level path paired with the name
 * of its screen. The paths "/login" and "/password-change" are also written out in
 * accountRedirectAddress(), so they must change together.
 */
#include "account/AccountRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

void registerAccountRoutes(RouteTable& table)
{
    using K = RoutePageKind;
    const QString account = QStringLiteral("account");
    table.addTop(QStringLiteral("/login"), std::nullopt, K::Builder, account, QStringLiteral("SignInScreen"));
    table.addTop(QStringLiteral("/password-change"), std::nullopt, K::Builder, account, QStringLiteral("PasswordChangeScreen"));
    table.addTop(QStringLiteral("/forgot"), QStringLiteral("forgotPassword"), K::Builder, account,
                 QStringLiteral("ForgotPasswordScreen"));
    table.addTop(QStringLiteral("/register"), QStringLiteral("register"), K::Builder, account, QStringLiteral("SignUpScreen"));
}

} // namespace tessary
