/*
 * Initialises libsodium once; when that fails, the exception leaves the flag unset and the next
 * call tries again.
 */
#include "crypto/Sodium.h"

#include <mutex>
#include <sodium.h>
#include <stdexcept>

namespace tessary {

void ensureSodium()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (sodium_init() < 0)
            throw std::runtime_error("libsodium could not be initialised");
    });
}

} // namespace tessary
