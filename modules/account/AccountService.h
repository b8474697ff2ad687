#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

// Initialises the hosted account backend client with its session storage, once per process.
// A failure is logged ("Auth init has failed with: ...") and swallowed; a later call tries again.
QCoro::Task<> initAccountService();

} // namespace tessary
