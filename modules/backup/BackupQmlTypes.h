#pragma once

namespace tessary {

// Registers the backup screens' state types ("Tessary.Backup").
void registerBackupQmlTypes();

} // namespace tessary
