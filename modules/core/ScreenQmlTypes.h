#pragma once

namespace tessary {

// Each screen area registers the QML types of its screens; the shell calls them all once, so
// every engine the process creates knows them.
void registerTransfersScreenQmlTypes();
void registerProfilesScreenQmlTypes();
void registerEncryptionSettingsQmlTypes();
void registerSettingsScreenQmlTypes();
void registerDrawerQmlTypes();
void registerLogsScreenQmlTypes();

} // namespace tessary
