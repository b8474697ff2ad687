/*
 * Holds one AccountAccess pointer in a named slot: the setter stores it and the getter hands it
 * back.
 */
#include "profiles/AccountAccess.h"

#include "platform/ProcessSlot.h"

namespace tessary {

namespace {

ProcessSlot<AccountAccess> accessSlot("accountAccess");

} // namespace

void setAccountAccess(AccountAccess* access)
{
    accessSlot.set(access);
}

AccountAccess* accountAccess()
{
    return accessSlot.pointer();
}

} // namespace tessary
