/*
 * Maps names to send ports in one table for the whole process, with a mutex held around each
 * lookup or change.
 */
#include "backup/background_service/IsolateNameRegistry.h"

#include <QHash>
#include <QMutex>

namespace tessary::IsolateNameRegistry {

namespace {

struct Table {
    QMutex mutex;
    QHash<QString, SendPort> ports;
};

Table& table()
{
    static Table instance;
    return instance;
}

} // namespace

bool registerPortWithName(const SendPort& port, const QString& name)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    // The first registration wins; a closed port still holds its name until the mapping is
    // removed.
    if (t.ports.contains(name))
        return false;
    t.ports.insert(name, port);
    return true;
}

std::optional<SendPort> lookupPortByName(const QString& name)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.ports.constFind(name);
    if (found == t.ports.constEnd())
        return std::nullopt;
    return *found;
}

bool removePortNameMapping(const QString& name, const std::optional<SendPort>& expected)
{
    Table& t = table();
    const QMutexLocker lock(&t.mutex);
    const auto found = t.ports.constFind(name);
    // With expected given, a late cleanup leaves a successor alone: if B has since taken A's name,
    // removing with A's port returns false and B stays.
    if (found == t.ports.constEnd() || (expected && !(*found == *expected)))
        return false;
    t.ports.erase(found);
    return true;
}

} // namespace tessary::IsolateNameRegistry
