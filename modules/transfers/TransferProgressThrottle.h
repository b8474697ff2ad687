#pragma once

#include "transfers/TransferRecords.h"

#include <QDateTime>
#include <optional>

namespace tessary {

// The last progress update that was shown, shared by every transfer of a manager, so that many
// transfers reporting at once still refresh the screens and the notification at most about three
// times a second.
class ProgressThrottle {
public:
    static constexpr qint64 minimumGapMs = 350;

    // False for a value equal to the last shown one (from any transfer, 100 % included), and for a
    // value below 100 % at most 350 whole milliseconds after the last shown one.
    bool admits(const TransferProgress& progress, const QDateTime& now) const;
    void recordShown(const TransferProgress& progress, const QDateTime& now);

    const std::optional<QDateTime>& lastShownAt() const { return lastShownAt_; }
    const std::optional<TransferProgress>& lastShown() const { return lastShown_; }

private:
    std::optional<QDateTime> lastShownAt_;
    std::optional<TransferProgress> lastShown_;
};

} // namespace tessary
