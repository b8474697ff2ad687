#pragma once

namespace tessary {

struct AppDirectories;

// The sync folder pairs of the active profile. No database is opened by the constructor.
class SyncSettingsRepository {
public:
    explicit SyncSettingsRepository(const AppDirectories& directories) : directories_(directories) {}

private:
    const AppDirectories& directories_;
};

} // namespace tessary
