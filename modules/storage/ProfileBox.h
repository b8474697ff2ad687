#pragma once

#include <QString>

namespace tessary {

class Box;

// Per-profile boxes: the box store's box named name + "_" + profileStorageKey() of the active
// profile, so every profile keeps its own queues and caches.
QString profileBoxName(const QString& name);
// Opens the active profile's box (or returns it when already open).
Box& openProfileBox(const QString& name);
// The active profile's box of that name; throws BoxError when it was not opened.
Box& profileBox(const QString& name);

} // namespace tessary
