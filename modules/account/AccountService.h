#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

class AccountClient;

// Initialises the account service client with this installation's configuration and the
// session storage hook, once per client: a second call returns at once, also while the first
// still waits. Never fails towards its caller: a failure is logged at WARNING ("Auth init has
// failed with: ...") and a later call tries again. The client exists before the first wait, so a
// caller that does not wait can subscribe to its events right after the call; the event of a
// restored session comes later.
QCoro::Task<> initAccountService(AccountClient& client);

} // namespace tessary
