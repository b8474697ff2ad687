#pragma once

#include "storage/AppError.h"

#include <functional>
#include <optional>

namespace tessary {

// How an S3 upload or download reports to whoever started it.
enum class TransferEventCode { progress = 2, done = 3, failed = 4 };
// progress: value 0 to 100; done: value 100; failed: the error. (The third argument of the
// original protocol is always empty and is left out.)
using TransferEventCallback =
    std::function<void(TransferEventCode code, std::optional<int> value, const std::optional<AppError>& error)>;

} // namespace tessary
