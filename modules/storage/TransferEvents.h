#pragma once

#include "storage/AppError.h"

#include <QString>
#include <QtGlobal>
#include <functional>
#include <optional>

namespace tessary {

// How an S3 upload or download reports to whoever started it.
enum class TransferEventCode { progress = 2, done = 3, failed = 4 };

// One report of an upload or a download.
struct TransferEvent {
    TransferEventCode code = TransferEventCode::progress;
    // progress: 0 to 100 (none while an upload's size says nothing); done: 100; failed: none.
    std::optional<int> percentage;
    // Downloads: the body bytes received so far, before decryption.
    qint64 bytes = 0;
    // A failed download: the transfer's fingerprint, when the service that ran it knows it.
    std::optional<QString> fingerprint;
    // failed: the error, when there is one.
    std::optional<AppError> error;

    static TransferEvent progress(std::optional<int> percentage, qint64 bytes = 0)
    {
        return {TransferEventCode::progress, percentage, bytes, std::nullopt, std::nullopt};
    }
    static TransferEvent done(qint64 bytes = 0) { return {TransferEventCode::done, 100, bytes, std::nullopt, std::nullopt}; }
    static TransferEvent failed(std::optional<AppError> error, qint64 bytes = 0,
                                std::optional<QString> fingerprint = std::nullopt)
    {
        return {TransferEventCode::failed, std::nullopt, bytes, std::move(fingerprint), std::move(error)};
    }
};

using TransferEventCallback = std::function<void(const TransferEvent& event)>;

} // namespace tessary
