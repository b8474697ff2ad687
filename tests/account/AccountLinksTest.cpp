#include "account/AccountErrors.h"
#include "account/AccountLinks.h"
#include "platform/Platform.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(AccountLinks, WhereTheLinksOfAccountMailsLead)
{
    struct Case {
        PlatformKind platform;
        QString webApp;
        AccountLinkPage page;
        QString address; // empty: a configuration error
    };
    const QString webApp = QStringLiteral("https://web.example.com/app/");
    const Case cases[] = {
        {PlatformKind::Linux, webApp, AccountLinkPage::login, QStringLiteral("https://web.example.com/app/login")},
        {PlatformKind::Windows, webApp, AccountLinkPage::passwordChange,
         QStringLiteral("https://web.example.com/app/password-change")},
        {PlatformKind::Android, QString(), AccountLinkPage::login, QStringLiteral("tessary://tessary/login")},
        {PlatformKind::IOS, webApp, AccountLinkPage::passwordChange, QStringLiteral("tessary://tessary/password-change")},
        {PlatformKind::Linux, QString(), AccountLinkPage::login, QString()},
        {PlatformKind::MacOS, QStringLiteral("web.example.com"), AccountLinkPage::login, QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.toStdString());
        Platform::overrideForTesting(c.platform);
        const AccountLinks links{c.webApp, QStringLiteral("support@example.com")};
        if (c.address.isEmpty()) {
            EXPECT_THROW(accountRedirectAddress(c.page, links), ServiceConfigurationError);
        } else {
            EXPECT_EQ(accountRedirectAddress(c.page, links), c.address);
        }
    }
    Platform::resetOverride();
}
