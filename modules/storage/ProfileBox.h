#pragma once

#include <QString>

namespace tessary {

class Box;
struct StorageProfile;

// Per-profile boxes: the box store's box named name + "_" + profileStorageKey(profile), so every
// profile keeps its own queues and caches.
QString profileBoxName(const QString& name, const StorageProfile& profile);
// Opens the profile's box (or returns it when already open).
Box& openProfileBox(const QString& name, const StorageProfile& profile);
// The profile's box of that name; throws BoxError when it was not opened.
Box& profileBox(const QString& name, const StorageProfile& profile);

} // namespace tessary
