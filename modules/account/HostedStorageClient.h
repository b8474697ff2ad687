#pragma once

namespace tessary {

class AppSettings;

// Asks the hosted-storage service for S3 credentials of a managed account.
class HostedStorageClient {
public:
    explicit HostedStorageClient(AppSettings& settings) : settings_(settings) {}

private:
    AppSettings& settings_;
};

} // namespace tessary
