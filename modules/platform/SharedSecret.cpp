#include "platform/SharedSecret.h"

namespace tessary {

const SecretBytes& SharedSecret::empty()
{
    static const SecretBytes none;
    return none;
}

} // namespace tessary
