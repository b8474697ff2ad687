#include "account/AccountScreens.h"
#include "core/Feedback.h"
#include "core/Router.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/ProfileSession.h"

#include "../LoginScenario.h"

#include <QQmlContext>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>

using namespace tessary;

// What the account screens' tests set up and read: the services' stand-ins and the S3 test server
// (LoginScenario, made anew for each test, with the screens' maker over it), the app's router, and
// the activations a login starts.
class AccountProbe : public QObject {
    Q_OBJECT

public:
    AccountProbe()
    {
        // Every location may open: what a screen asks for is what the router shows.
        router_.setRedirectHooks(RedirectHooks{
            [](bool) -> QCoro::Task<std::optional<StorageProfile>> { co_return StorageProfile(); },
            []() -> QCoro::Task<std::optional<QString>> { co_return std::nullopt; },
        });
    }

    // The screens opened from now on are made by the maker over the new scenario.
    Q_INVOKABLE void reset()
    {
        screens_.reset();
        scenario_.reset();
        scenario_ = std::make_unique<test::LoginScenario>();
        test::LoginScenario& s = *scenario_;
        screens_ = std::make_unique<AccountScreens>(AccountScreens::Parts{
            s.client, s.login, s.env.session, s.profiles, [&s] { return s.steps(); }, nullptr, nullptr});
        engine_->rootContext()->setContextProperty(QStringLiteral("accountScreens"), screens_.get());
        router_.go(QStringLiteral("/login"));
    }
    // Toasts and snack messages so far.
    Q_INVOKABLE QStringList shown() const { return scenario_ ? scenario_->shown : QStringList(); }
    Q_INVOKABLE QStringList accountCalls() const { return scenario_->account.calls(); }
    Q_INVOKABLE QStringList hostedCalls() const { return scenario_->hostedCalls(); }
    Q_INVOKABLE QStringList activations() const { return scenario_->navigations; }
    Q_INVOKABLE void holdReplies() { scenario_->account.holdReplies(); }
    Q_INVOKABLE void releaseReplies() { scenario_->account.releaseReplies(); }
    // A refusal of the service's own, by path ("/account/recover").
    Q_INVOKABLE void refuse(const QString& path, int status, const QString& body)
    {
        test::LoopbackServer::Response response = test::jsonReply(status, nlohmann::ordered_json::parse(body.toStdString()));
        scenario_->account.scripted.insert(path.toUtf8(), response);
    }
    Q_INVOKABLE void signIn() { scenario_->signIn(); }
    Q_INVOKABLE void announce(const QString& change)
    {
        bool ok = false;
        const int value = QMetaEnum::fromType<AccountClient::AuthChange>().keyToValue(change.toUtf8().constData(), &ok);
        Q_EMIT scenario_->client.authStateChanged(static_cast<AccountClient::AuthChange>(value));
    }
    // The managed profile of the signed-in user: active, and in the list the profiles screen shows.
    Q_INVOKABLE bool managedProfileActiveAndListed() const
    {
        const ProfileSession& session = scenario_->env.session;
        const auto& profiles = session.profiles();
        const bool listed = profiles && std::any_of(profiles->cbegin(), profiles->cend(), [](const StorageProfile& p) {
                                return p.managedUserId == test::LoginScenario::userId;
                            });
        return listed && session.activeProfile() && session.activeProfile()->managedUserId == test::LoginScenario::userId
               && session.activeProfile()->bucketName == scenario_->bucket;
    }
    Q_INVOKABLE void showProgress(const QString& message)
    {
        ProgressDialogOptions options;
        options.message = message;
        showProgressDialog(options);
    }
    Q_INVOKABLE void hideProgress() { hideProgressDialog(); }
    // Where screenshots of the screens go (tests/account/screenshots.sh sets it), or "".
    Q_INVOKABLE QString screenshotFolder() const { return qEnvironmentVariable("TESSARY_SCREENSHOTS"); }

    void attach(QQmlEngine& engine) { engine_ = &engine; }
    void finish()
    {
        screens_.reset();
        scenario_.reset();
    }

private:
    Router router_; // the app's router: the first one built
    QQmlEngine* engine_ = nullptr;
    std::unique_ptr<test::LoginScenario> scenario_;
    std::unique_ptr<AccountScreens> screens_;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        probe_ = std::make_unique<AccountProbe>();
        qmlRegisterSingletonInstance("Tessary.AccountProbe", 1, 0, "AccountProbe", probe_.get());
    }
    void qmlEngineAvailable(QQmlEngine* engine) { probe_->attach(*engine); }
    void cleanupTestCase() { probe_->finish(); }

private:
    std::unique_ptr<AccountProbe> probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(account_qml, Setup)

#include "Setup.moc"
