#pragma once

namespace tessary {

class DriveState;
class SyncSettingsRepository;
class SyncStateRepository;
class TransferManager;

// Compares a folder pair's two sides and moves what changed through the transfer manager.
class SyncEngine {
public:
    SyncEngine(SyncStateRepository& stateRepository, SyncSettingsRepository& settingsRepository,
               TransferManager& transferManager)
        : stateRepository_(stateRepository), settingsRepository_(settingsRepository),
          transferManager_(transferManager) {}

    // Set by whoever builds the service graph, right after the browser state exists (the browser
    // state is built after the engine, so this closes the cycle).
    DriveState* driveState = nullptr;

private:
    SyncStateRepository& stateRepository_;
    SyncSettingsRepository& settingsRepository_;
    TransferManager& transferManager_;
};

} // namespace tessary
