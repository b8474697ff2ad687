/*
 * Feeds the conflicts screen from SyncConflictsState and carries out the action picked on a row.
 * open() loads the active profile's conflicts into that state, whose changed signal is passed on
 * so that QML reads the rows again. resolve() hands a row to resolveConflict, which marks or
 * removes it through the repository. Both start coroutines that catch standard exceptions
 * themselves: a failed load is only logged, a failed action is also toasted.
 */
#include "sync/SyncConflictsScreenState.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "sync/SyncConflictsState.h"
#include "sync/SyncLabels.h"
#include "sync/SyncStateRepository.h"

namespace tessary {

namespace {

// resolveConflict makes the same choice from conflictAction, so the action offered here and the
// work done there must change together. An empty name means the row offers nothing.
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

QCoro::Task<> loadConflicts(SyncConflictsState& state, const ProfileSession& session)
{
    try {
        co_await state.load(session.requireActiveProfile());
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not load the sync conflicts"), QString::fromStdString(error.what()));
    }
}

// The entry is a copy, since a reload can replace the state's list while the repository call is
// still pending.
QCoro::Task<> resolveConflict(SyncStateRepository& repository, const ProfileSession& session, SyncStateEntry entry)
{
    try {
        // A row without a conflict type counts as none, which touches nothing and shows no toast.
        const ConflictAction action = entry.conflictType ? conflictAction(*entry.conflictType) : ConflictAction::none;
        if (action == ConflictAction::markForUpload) {
            co_await repository.markConflictForUpload(session.requireActiveProfile(), entry);
            showToast(translate(QStringLiteral("Conflict marked as 'remote upload'. Please rerun sync.")));
        } else if (action == ConflictAction::deleteEntry) {
            co_await repository.remove(session.requireActiveProfile(), entry);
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

SyncConflictsScreenState::SyncConflictsScreenState(ProfileSession& session, SyncConflictsState& state, QObject* parent)
    : QObject(parent), session_(session), state_(state)
{
    connect(&state_, &SyncConflictsState::changed, this, &SyncConflictsScreenState::changed);
}

bool SyncConflictsScreenState::loading() const
{
    return state_.loading();
}

QVariantList SyncConflictsScreenState::conflicts() const
{
    QVariantList list;
    // Rows keep the order of the state's list because resolve() takes a row's index back into that
    // same list.
    for (const SyncStateEntry& entry : state_.conflicts()) {
        // A folder's id ends with "/", so "docs/" is shown as "docs".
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
    startReported(QStringLiteral("Sync conflicts load"), loadConflicts(state_, session_));
}

void SyncConflictsScreenState::resolve(int index)
{
    const QList<SyncStateEntry>& conflicts = state_.conflicts();
    // An index that no longer fits, say 3 after a reload left three rows, is ignored.
    if (index < 0 || index >= conflicts.size())
        return;
    startReported(QStringLiteral("Sync conflict action"), resolveConflict(state_.repository(), session_, conflicts.at(index)));
}

} // namespace tessary
