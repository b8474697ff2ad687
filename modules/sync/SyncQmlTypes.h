#pragma once

namespace tessary {

// Registers the sync screens' state types ("Tessary.Sync").
void registerSyncQmlTypes();

} // namespace tessary
