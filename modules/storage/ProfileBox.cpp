/*
 * Joins the caller's name and the profile's storage key into one box name, used for both opening
 * and lookup, so the two calls meet at the same box.
 */
#include "storage/ProfileBox.h"

#include "platform/BoxStore.h"
#include "storage/StorageProfile.h"

namespace tessary {

QString profileBoxName(const QString& name, const StorageProfile& profile)
{
    return name + u'_' + profileStorageKey(profile);
}

Box& openProfileBox(const QString& name, const StorageProfile& profile)
{
    return BoxStore::instance().openBox(profileBoxName(name, profile));
}

Box& profileBox(const QString& name, const StorageProfile& profile)
{
    return BoxStore::instance().box(profileBoxName(name, profile));
}

} // namespace tessary
