#include "account/AccountService.h"

#include "account/AccountClient.h"
#include "platform/Logger.h"

#include <QPointer>

namespace tessary {

namespace {

// The client whose start runs or has succeeded; a client built later counts as not started.
QPointer<AccountClient> startedClient;

} // namespace

QCoro::Task<> initAccountService(AccountClient& client)
{
    if (startedClient == &client)
        co_return;
    // Set before the first wait: a call made meanwhile returns at once.
    startedClient = &client;
    QString failure;
    try {
        co_await client.initialize(configureAccountClient(), AccountSessionStorage());
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    instanceLogger().warning(QStringLiteral("Auth init has failed with: ") + failure);
    if (startedClient == &client)
        startedClient = nullptr;
}

} // namespace tessary
