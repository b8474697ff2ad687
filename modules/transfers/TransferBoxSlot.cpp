/*
 * Saves one collection as text in the box of the profile it belongs to. Changes call scheduleSave,
 * which runs two timers that both end in save; load binds the slot to the active profile and
 * unbind releases it. The text is made by the encoder at the moment of writing, so it holds the
 * collection as it is then.
 */
#include "transfers/TransferBoxSlot.h"

#include "platform/BoxStore.h"
#include "platform/Logger.h"
#include "storage/StorageProfile.h"

namespace tessary {

TransferBoxSlot::TransferBoxSlot(QString boxName, QString key, std::chrono::milliseconds delay,
                                 std::chrono::milliseconds maxDelay, const DebounceTimerFactory& timers,
                                 ActiveStorageKey activeStorageKey, Encoder encode)
    : boxName_(std::move(boxName)), key_(std::move(key)), delay_(delay), maxDelay_(maxDelay), timer_(timers()),
      deadline_(timers()), activeStorageKey_(std::move(activeStorageKey)), encode_(std::move(encode))
{
}

std::optional<QString> TransferBoxSlot::load()
{
    const auto storageKey = activeStorageKey_();
    if (!storageKey)
        throw NoActiveProfileError();
    const auto stored = BoxStore::instance().openBox(boxNameFor(*storageKey)).get(key_);
    // Bound after the read has succeeded, so a load that throws leaves the earlier binding in
    // place.
    owner_ = storageKey;
    keepStoredText_ = false;
    if (!stored || stored->isNull())
        return std::nullopt;
    return stored->toString();
}

void TransferBoxSlot::unbind()
{
    timer_->stop();
    deadline_->stop();
    owner_.reset();
    keepStoredText_ = false;
}

void TransferBoxSlot::scheduleSave()
{
    keepStoredText_ = false;
    if (!owner_)
        owner_ = activeStorageKey_();
    // With a delay of 1 s, a maximum of 10 s and a change twice a second, this timer keeps
    // restarting and the deadline writes at 10 s.
    timer_->start(delay_, [this] { saveFromTimer(); });
    if (!deadline_->isActive())
        deadline_->start(maxDelay_, [this] { saveFromTimer(); });
}

void TransferBoxSlot::save()
{
    // Both timers stop before the early return and the write, so the save no longer counts as
    // pending even if the write throws.
    timer_->stop();
    deadline_->stop();
    if (!activeStorageKey_() || keepStoredText_)
        return;
    if (!owner_)
        owner_ = activeStorageKey_();
    const QString text = QString::fromStdString(encode_());
    BoxStore::instance().openBox(boxNameFor(*owner_)).put(key_, text);
}

void TransferBoxSlot::flush()
{
    if (isSavePending())
        save();
}

void TransferBoxSlot::saveFromTimer()
{
    try {
        save();
    } catch (const std::exception& error) {
        // Nothing waits for a debounced save; the collection stays in memory and the next change
        // or the dispose at quit tries again.
        instanceLogger().warning(QStringLiteral("Could not save ") + boxName_, QString::fromUtf8(error.what()));
    }
}

} // namespace tessary
