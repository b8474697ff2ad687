#pragma once

namespace tessary {

class TransferManager;

// The transfer manager a backup service uploads through (the main one in the UI process).
struct TransferManagerHolder {
    TransferManager* transferManager = nullptr;
};

} // namespace tessary
