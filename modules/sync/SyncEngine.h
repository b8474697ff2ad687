#pragma once

namespace tessary {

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

private:
    SyncStateRepository& stateRepository_;
    SyncSettingsRepository& settingsRepository_;
    TransferManager& transferManager_;
};

} // namespace tessary
