#pragma once

namespace tessary {

// libsodium must be initialised once per process before its first use; every caller goes
// through here, so the initialisation runs exactly once whatever thread gets there first.
void ensureSodium();

} // namespace tessary
