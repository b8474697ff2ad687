#pragma once

#include "transfers/DebounceTimer.h"

#include <QString>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace tessary {

// One stored collection of the transfer manager: a JSON text under one key of a per-profile box
// (box name + "_" + the profile's storage key), written at most once per burst of changes: a
// change restarts the delay, but a save pending since the first unsaved change runs at the latest
// after maxDelay, so a steady stream of changes (finished uploads) cannot keep it unwritten.
//
// The slot remembers which profile its collection belongs to (the one it was loaded from, or the
// one active when a change was first scheduled), and writes only into that profile's box, so a
// save that is still pending when the active profile changes never lands in the other profile's
// box.
class TransferBoxSlot {
public:
    using ActiveStorageKey = std::function<std::optional<QString>()>;
    using Encoder = std::function<std::string()>;

    // Makes its two timers (the restarted delay, then the deadline) from timers.
    TransferBoxSlot(QString boxName, QString key, std::chrono::milliseconds delay, std::chrono::milliseconds maxDelay,
                    const DebounceTimerFactory& timers, ActiveStorageKey activeStorageKey, Encoder encode);

    // Reads the active profile's stored text (none when nothing is stored) and binds the slot to
    // that profile. Throws NoActiveProfileError without an active profile, BoxError when the box
    // cannot be read.
    std::optional<QString> load();
    // The text that load() returned could not be read as a whole: leave it stored (instead of
    // replacing it with the empty collection) until the collection changes or a load succeeds.
    void keepUnreadableText() { keepStoredText_ = true; }
    // Forgets the profile binding and any pending save, without writing.
    void unbind();

    // The collection changed: restart the delay; the first unsaved change also starts the
    // deadline.
    void scheduleSave();
    bool isSavePending() const { return timer_->isActive() || deadline_->isActive(); }
    // Writes now (cancelling a pending save). Does nothing without an active profile. Throws
    // BoxError when the box cannot be written.
    void save();
    // Writes a pending save now; nothing when none is pending.
    void flush();

    QString boxNameFor(const QString& storageKey) const { return boxName_ + u'_' + storageKey; }

private:
    void saveFromTimer();

    QString boxName_;
    QString key_;
    std::chrono::milliseconds delay_;
    std::chrono::milliseconds maxDelay_;
    std::unique_ptr<DebounceTimer> timer_;
    std::unique_ptr<DebounceTimer> deadline_;
    ActiveStorageKey activeStorageKey_;
    Encoder encode_;
    std::optional<QString> owner_;
    bool keepStoredText_ = false;
};

} // namespace tessary
