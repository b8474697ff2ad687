#include "storage/ProfileBox.h"

#include "platform/BoxStore.h"
#include "storage/StorageProfile.h"

namespace tessary {

QString profileBoxName(const QString& name)
{
    return name + u'_' + profileStorageKey();
}

Box& openProfileBox(const QString& name)
{
    return BoxStore::instance().openBox(profileBoxName(name));
}

Box& profileBox(const QString& name)
{
    return BoxStore::instance().box(profileBoxName(name));
}

} // namespace tessary
