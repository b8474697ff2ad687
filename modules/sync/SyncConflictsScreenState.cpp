#include "sync/SyncConflictsScreenState.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Services.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "sync/SyncConflictsState.h"
#include "sync/SyncLabels.h"
#include "sync/SyncStateRepository.h"

#include <stdexcept>

namespace tessary {

namespace {

QString actionName(const SyncStateEntry& entry)
{
    if (!entry.conflictType)
        return {};
    switch (conflictAction(*entry.conflictType)) {
    case ConflictAction::deleteEntry: return QStringLiteral("delete");
    case ConflictAction::markForUpload: return QStringLiteral("upload");
    case ConflictAction::none: break;
    }
    return {};
}

QCoro::Task<> loadConflicts(SyncConflictsState& state)
{
    try {
        co_await state.load(requireActiveProfile());
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not load the sync conflicts"), QString::fromStdString(error.what()));
    }
}

QCoro::Task<> resolveConflict(SyncStateRepository& repository, SyncStateEntry entry)
{
    try {
        const ConflictAction action = entry.conflictType ? conflictAction(*entry.conflictType) : ConflictAction::none;
        if (action == ConflictAction::markForUpload) {
            co_await repository.markConflictForUpload(requireActiveProfile(), entry);
            showToast(translate(QStringLiteral("Conflict marked as 'remote upload'. Please rerun sync.")));
        } else if (action == ConflictAction::deleteEntry) {
            co_await repository.remove(requireActiveProfile(), entry);
            showToast(translate(
                QStringLiteral("Conflict cache deleted. If you've already resolved your conflict, please rerun sync.")));
        }
    } catch (const std::exception& error) {
        const QString text = QString::fromStdString(error.what());
        instanceLogger().warning(QStringLiteral("Resolving a sync conflict failed"), text);
        showErrorToast(text);
    }
}

} // namespace

void SyncConflictsScreenState::setServices(QObject* services)
{
    if (services_ == services)
        return;
    if (services_)
        disconnect(&state(), nullptr, this, nullptr);
    // Anything but the provider tree leaves the screen empty (a screen built outside the app).
    services_ = qobject_cast<Services*>(services);
    if (services_)
        connect(&state(), &SyncConflictsState::changed, this, &SyncConflictsScreenState::changed);
    Q_EMIT changed();
}

Services& SyncConflictsScreenState::tree() const
{
    auto* tree = qobject_cast<Services*>(services_);
    if (!tree)
        throw std::logic_error("The sync conflicts screen was not given the app's services");
    return *tree;
}

SyncConflictsState& SyncConflictsScreenState::state() const
{
    return tree().get<SyncConflictsState>();
}

bool SyncConflictsScreenState::loading() const
{
    return services_ ? state().loading() : true;
}

QVariantList SyncConflictsScreenState::conflicts() const
{
    QVariantList list;
    if (!services_)
        return list;
    for (const SyncStateEntry& entry : state().conflicts()) {
        QString title = entry.remoteId;
        if (title.endsWith(u'/'))
            title.chop(1);
        list.append(QVariantMap{{QStringLiteral("title"), title},
                                {QStringLiteral("localPath"), entry.localPath},
                                {QStringLiteral("label"), entry.conflictType ? translate(conflictLabel(*entry.conflictType)) : QString()},
                                {QStringLiteral("action"), actionName(entry)}});
    }
    return list;
}

void SyncConflictsScreenState::open()
{
    if (!services_) {
        instanceLogger().warning(QStringLiteral("The sync conflicts screen was opened without the app's services"));
        return;
    }
    startReported(QStringLiteral("Sync conflicts load"), loadConflicts(state()));
}

void SyncConflictsScreenState::resolve(int index)
{
    if (!services_)
        return;
    const QList<SyncStateEntry>& conflicts = state().conflicts();
    if (index < 0 || index >= conflicts.size())
        return;
    startReported(QStringLiteral("Sync conflict action"), resolveConflict(state().repository(), conflicts.at(index)));
}

} // namespace tessary
