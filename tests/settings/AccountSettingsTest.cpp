// The settings screen's account section with a managed account signed in through the sign-in
// form against stand-ins of the account and hosted storage services: who sees it, the password
// and e-mail dialogs' forms, and the deletion of the account.
#include "account/AccountEntryForms.h"
#include "account/AccountSettings.h"

#include "core/AboutPage.h"
#include "core/Feedback.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "support/Async.h"
#include "support/LogCapture.h"
#include "support/PlaceholderProfile.h"
#include "support/SignOutScenario.h"

#include <QSignalSpy>
#include <gtest/gtest.h>

using namespace tessary;
using test::SignedInAccount;
using Json = nlohmann::ordered_json;

namespace {

// The toasts and snackbars shown while alive.
struct ShownMessages {
    ShownMessages()
    {
        // The handler takes just the text, as Qt lets a slot ignore trailing signal arguments.
        connection = QObject::connect(&Feedback::instance(), &Feedback::snackRequested,
                                      [this](const QString& text) { texts.append(text); });
    }
    // Feedback is process-wide and outlives this object, so the handler, which uses this, has to
    // be disconnected here.
    ~ShownMessages() { QObject::disconnect(connection); }
    // Returns at once if the text has already been shown, so it doesn't matter whether the message
    // comes before or after the call.
    void waitFor(const QString& text) const
    {
        test::waitUntil([&] { return texts.contains(text); });
    }
    QStringList texts;
    QMetaObject::Connection connection;
};

// A signed-in managed account and its section.
struct SignedInScenario : test::SignOutScenario {
    // Signing in from the constructor means a test starts with an active managed profile and that
    // replies it scripts later don't affect the sign-in.
    SignedInScenario() { account->signIn(); }
};

} // namespace

TEST(AccountSettings, TheSectionIsForTheSignedInUsersManagedProfile)
{
    test::SignOutScenario s;
    const AccountAccess* account = s.account->access.get();
    // Nobody is signed in yet, so whatever profile is active doesn't count as a managed account.
    EXPECT_FALSE(isSignedInManagedAccount(account, s.session.activeProfile()));
    s.account->signIn();
    const StorageProfile managed = *s.session.activeProfile();
    EXPECT_TRUE(isSignedInManagedAccount(account, managed));
    EXPECT_FALSE(AccountSettings(s.account->client, s.session, s.signOutParts()).twoFactorEnabled());

    // Everything but the user id matches, which shows that the id is compared and that being
    // managed is not enough.
    StorageProfile otherUser = managed;
    otherUser.managedUserId = QStringLiteral("u2");
    EXPECT_FALSE(isSignedInManagedAccount(account, otherUser));
    EXPECT_FALSE(isSignedInManagedAccount(account, test::placeholderProfile(QStringLiteral("plain"))));
}

TEST(AccountSettings, ASecondFactorOfTheAccountShowsAsOn)
{
    test::SignOutScenario s;
    // The same user, now with a verified TOTP factor.
    s.account->service->addUser(SignedInAccount::userId, SignedInAccount::email, SignedInAccount::password, true);
    s.account->signIn();
    ASSERT_TRUE(s.session.activeProfile()->totpFactorId);
    EXPECT_TRUE(AccountSettings(s.account->client, s.session, s.signOutParts()).twoFactorEnabled());
}

TEST(AccountSettings, TheNewEmailIsCheckedInOrder)
{
    SignedInScenario s;
    const QString empty = translationOf(QStringLiteral("field_cannot_be_empty"));
    const QString invalid = QStringLiteral("This field requires a valid email address.");
    const QString same = QStringLiteral("New e-mail must be different than existing one.");
    struct Case {
        QString email;
        QString message;
    };
    // The first failing check decides the message: an empty text is no valid address either, yet
    // it gets the empty-field message. The upper-case variant counts as the existing address, so
    // letter case is ignored in that comparison.
    const Case cases[] = {
        {QString(), empty},
        {QStringLiteral("no-at"), invalid},
        {SignedInAccount::email, same},
        {QStringLiteral("ANN@Example.COM"), same},
        {QStringLiteral("  ANN@Example.COM "), invalid}, // blanks are no address; the new one is refused either way
        {QStringLiteral("ann.new@example.com"), QString()},
    };
    // One form serves all cases, so the last one also shows that a valid address clears the error
    // left by the case before it.
    ChangeEmailForm form(s.account->client, s.account->profiles);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.email.toStdString());
        form.setEmail(c.email);
        EXPECT_EQ(form.validate(), c.message.isEmpty());
        // A missing entry converts to an empty string, so the same comparison covers the case
        // without an error.
        EXPECT_EQ(form.errors().value(QStringLiteral("email")).toString(), c.message);
    }
}

TEST(AccountSettings, APasswordChangeIsToastedLoggedAndTakesEffect)
{
    SignedInScenario s;
    const QString newPassword = QStringLiteral("a new and longer password");
    // The recorders are created before anything is submitted, since they see only what happens
    // while they are alive.
    ShownMessages shown;
    test::LogCapture log;
    ChangePasswordForm form(s.account->client, s.account->profiles);
    QSignalSpy done(&form, &ChangePasswordForm::done);

    form.submit(); // empty: refused before anything is sent
    EXPECT_EQ(form.errors().value(QStringLiteral("password")).toString(), translationOf(QStringLiteral("field_cannot_be_empty")));
    form.setPassword(newPassword);
    form.submit();
    // The spy was already watching during the empty submit, so a count of exactly 1 also shows
    // that the refused attempt did not report done.
    test::waitUntil([&] { return done.size() == 1; });
    shown.waitFor(QStringLiteral("Password has been changed"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Changed password")));

    // The service takes the new password at the next sign-in, and no longer the old one.
    test::run(s.account->client.signOut());
    EXPECT_ANY_THROW(test::run(s.account->client.signInWithPassword(SignedInAccount::email, SignedInAccount::password)));
    EXPECT_NO_THROW(test::run(s.account->client.signInWithPassword(SignedInAccount::email, newPassword)));
}

TEST(AccountSettings, AFailedChangeKeepsTheDialogOpen)
{
    const QString unexpected = QStringLiteral("Unexpected error occurred");
    struct Case {
        const char* name;
        bool email;
        test::LoopbackServer::Response reply;
        QString shown;
        QString logged; // the start of a WARNING line, or nothing
    };
    // Two kinds of failure for each form. A 422 with a JSON message shows the service's own words
    // and names no log line; a 502 with a body that isn't JSON shows the general text and leaves a
    // warning in the log.
    const Case cases[] = {
        {"a refused password", false, test::jsonReply(422, Json{{"message", "Password is too weak"}}),
         QStringLiteral("Password is too weak"), QString()},
        {"a refused address", true, test::jsonReply(422, Json{{"message", "Email address already taken"}}),
         QStringLiteral("Email address already taken"), QString()},
        {"a broken reply to a password change", false, test::LoopbackServer::plain(502, "Bad Gateway", "<html>"), unexpected,
         QStringLiteral("WARNING Password change error: ")},
        {"a broken reply to an e-mail change", true, test::LoopbackServer::plain(502, "Bad Gateway", "<html>"), unexpected,
         QStringLiteral("WARNING Password request error: ")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own scenario, so a scripted reply or a changed session can't leak
        // into the next one.
        SignedInScenario s;
        // Answers the form's request with this case's reply. Password and address changes both go
        // to this path, so one entry serves both.
        s.account->service->scripted.insert("/account/user", c.reply);
        ShownMessages shown;
        test::LogCapture log;
        // Held by the base type, so both forms go through the same submit and checks below.
        std::unique_ptr<AccountEntryForm> form;
        if (c.email) {
            auto emailForm = std::make_unique<ChangeEmailForm>(s.account->client, s.account->profiles);
            emailForm->setEmail(QStringLiteral("ann.new@example.com"));
            form = std::move(emailForm);
        } else {
            auto passwordForm = std::make_unique<ChangePasswordForm>(s.account->client, s.account->profiles);
            passwordForm->setPassword(QStringLiteral("another password"));
            form = std::move(passwordForm);
        }
        // The signal is named as text and looked up at run time on the actual object, so it works
        // through the base pointer.
        QSignalSpy done(form.get(), SIGNAL(done()));
        form->submit();
        shown.waitFor(c.shown);
        // The toast alone doesn't prove that the request is over. Only when the form is no longer
        // busy does a missing done signal mean that the dialog stays open.
        test::waitUntil([&] { return !form->busy(); });
        EXPECT_EQ(done.size(), 0);
        // Cases without a log line skip the count, because filtering by an empty text would match
        // whatever was logged.
        if (!c.logged.isEmpty()) {
            EXPECT_EQ(log.lines().filter(c.logged).size(), 1);
        }
    }
}

TEST(AccountSettings, AnEmailChangeIsToastedAndLogged)
{
    SignedInScenario s;
    ShownMessages shown;
    test::LogCapture log;
    ChangeEmailForm form(s.account->client, s.account->profiles);
    QSignalSpy done(&form, &ChangeEmailForm::done);
    form.setEmail(QStringLiteral("ann.new@example.com"));
    form.submit();
    test::waitUntil([&] { return done.size() == 1; });
    shown.waitFor(QStringLiteral("In order to confirm e-mail change, please accept confirmation link that was sent to your "
                                 "existing and new mailbox"));
    EXPECT_TRUE(log.lines().contains(QStringLiteral("INFO Requested e-mail change to: ann.new@example.com")));
    // The change is the last request the service received, after those of the sign-in.
    const test::LoopbackServer::Request request = s.account->service->requests().constLast();
    EXPECT_EQ(request.method + ' ' + request.target, "PUT /account/user");
    // Comparing the whole body shows that the address is sent alone, with no other field beside
    // it.
    EXPECT_EQ(Json::parse(request.body.toStdString()), (Json{{"email", "ann.new@example.com"}}));
}

TEST(AccountSettings, DeletingTheAccount)
{
    struct Case {
        const char* name;
        std::optional<test::LoopbackServer::Response> refusal;
        QString shown;
    };
    const Case cases[] = {
        {"accepted", std::nullopt, QString()},
        {"refused by the service", test::jsonReply(403, Json{{"message", "Account cannot be deleted now"}}),
         QStringLiteral("Account cannot be deleted now")},
        {"a broken reply", test::LoopbackServer::plain(500, "Error", "oops"), QStringLiteral("Unexpected error occurred")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SignedInScenario s;
        if (c.refusal)
            s.account->service->scripted.insert("/account/rpc/delete_user", *c.refusal);
        // Optional so that three outcomes stay apart: no request at all, a request with no active
        // profile, and a request while one was active.
        std::optional<bool> activeAtTheRequest;
        // Looks at the session at the moment the service receives the request, which can't be
        // reconstructed once the deletion has finished.
        s.account->service->onRequest = [&](const test::LoopbackServer::Request& request) {
            if (request.target == "/account/rpc/delete_user")
                activeAtTheRequest = s.session.activeProfile().has_value();
        };
        // A copy, since the session's own profile is what the deletion may clear.
        const StorageProfile before = *s.session.activeProfile();
        // Drops the navigation recorded so far, so the list below holds only what the deletion
        // causes.
        s.navigated.clear();
        ShownMessages shown;
        AccountSettings settings(s.account->client, s.session, s.signOutParts());
        QSignalSpy deleted(&settings, &AccountSettings::deleted);

        settings.deleteAccount();
        // The flag is already set when the call returns, while the outcome arrives later, hence
        // the wait that follows.
        EXPECT_TRUE(settings.deleting());
        test::waitUntil([&] { return !settings.deleting(); });

        // The profile was still active when the request arrived, so the local sign-out comes only
        // after the service has answered. That order is what lets a refusal leave everything in
        // place.
        EXPECT_EQ(activeAtTheRequest, std::optional(true));
        // An accepted deletion clears the profile from both the session and the stored
        // credentials, and leads to the login screen.
        if (!c.refusal) {
            EXPECT_EQ(deleted.size(), 1);
            EXPECT_EQ(s.navigated, QStringList{QStringLiteral("/loginS3")});
            EXPECT_FALSE(s.session.activeProfile());
            EXPECT_FALSE(test::run(readActiveCredentials()));
            continue;
        }
        // Nothing changes here: the profile stays active and signed in, the dialog open.
        shown.waitFor(c.shown);
        EXPECT_EQ(deleted.size(), 0);
        EXPECT_TRUE(s.navigated.isEmpty());
        EXPECT_EQ(s.session.activeProfile(), before);
        // The stored credentials are compared as well, so a refusal that had cleared only the
        // keyring would be caught.
        EXPECT_EQ(test::run(readActiveCredentials()), before);
        EXPECT_TRUE(s.account->client.currentSession());
    }
}
