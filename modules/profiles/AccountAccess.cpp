#include "profiles/AccountAccess.h"

namespace tessary {

namespace {

AccountAccess*& accessSlot()
{
    static AccountAccess* access = nullptr;
    return access;
}

} // namespace

void setAccountAccess(AccountAccess* access)
{
    accessSlot() = access;
}

AccountAccess* accountAccess()
{
    return accessSlot();
}

} // namespace tessary
