#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

class AccountClient;

// The process's account service client, which start-up installs before anything may call
// initAccountService (tests install their own). A newly installed client counts as not yet
// initialised; nullptr clears it.
void setAccountClient(AccountClient* client);
// Throws std::logic_error before one is installed.
AccountClient& accountClient();

// Initialises the account service client with this installation's configuration and the
// session storage hook, once per process: a second call returns at once, also while the first
// still waits. Never fails towards its caller: a failure is logged at WARNING ("Auth init has
// failed with: ...") and a later call tries again. The client exists before the first wait, so a
// caller that does not wait can subscribe to its events right after the call; the event of a
// restored session comes later.
QCoro::Task<> initAccountService();

} // namespace tessary
