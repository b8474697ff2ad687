#include "account/AccountService.h"

#include "account/AccountClient.h"
#include "platform/Logger.h"
#include "platform/ProcessSlot.h"

namespace tessary {

namespace {

ProcessSlot<AccountClient> clientSlot("accountClient");
bool initialised = false;

} // namespace

void setAccountClient(AccountClient* client)
{
    clientSlot.set(client);
    initialised = false;
}

AccountClient& accountClient()
{
    return clientSlot.get();
}

QCoro::Task<> initAccountService()
{
    if (initialised)
        co_return;
    // Set before the first wait: a call made meanwhile returns at once.
    initialised = true;
    QString failure;
    try {
        co_await accountClient().initialize(configureAccountClient(), AccountSessionStorage());
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    } catch (...) {
        failure = QStringLiteral("unknown error");
    }
    instanceLogger().warning(QStringLiteral("Auth init has failed with: ") + failure);
    initialised = false;
}

} // namespace tessary
