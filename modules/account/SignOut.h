#pragma once

#include <QCoro/QCoroTask>

namespace tessary {

// The drawer's "Sign out" once confirmed: stops the running services, signs the account out,
// removes the active profile, empties the transfers and the waiting queue without saving them
// and opens "/loginS3".
QCoro::Task<> signOutToS3Login();

} // namespace tessary
