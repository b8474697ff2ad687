/*
 * Turns the shared pair list and the runner's keys into values a screen can bind to, and the
 * screen's calls into actions on a pair. open() sets the offered modes and starts the reload; the
 * getters then compute their result from folders_ and runner_ on each read, and the forwarded
 * signals say when to read again. Actions go through startAction(), which fetches the active
 * profile and turns an exception into a log line and a toast. Coroutines can outlive this object,
 * so code after an await uses a QPointer or its own copies.
 */
#include "sync/SyncScreenState.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/RelativeTime.h"
#include "core/Translate.h"
#include "core/UsageFeature.h"
#include "core/FeatureUsageReporter.h"
#include "core/WarningOnce.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncLabels.h"
#include "sync/SyncPairActions.h"
#include "sync/SyncRemoteLocation.h"
#include "sync/SyncRunner.h"

namespace tessary {

namespace {

QVariantMap part(const QString& text, const QString& tone = {})
{
    return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("tone"), tone}};
}

// The bucket root "/" keeps its slash: an empty title would read as a broken row.
QString withoutTrailingSlash(QString path)
{
    // "photos/" becomes "photos", while "/" has size 1 and is kept. At most one slash goes, so
    // "a//" becomes "a/".
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

// Takes its strings by value so the coroutine's frame owns them; references to showWarning()'s
// locals would dangle once that method returns.
QCoro::Task<> showDialog(QString message, QString key, QString title, QString icon, QString color)
{
    co_await showWarningOnce(std::move(message), std::move(key), std::move(title), std::move(icon), std::move(color));
}

} // namespace

QString SyncScreenState::warningMessage()
{
    return QStringLiteral(
        "Sync is currently in the experimental phase and not ready for production use.\n"
        "Please be aware the risks and don't rely on it as the only tool to manage your data.\n"
        "Some modes are potentially destructive (e.g. two-way) as they can delete files locally or remotely.\n"
        "Use at your own risk.\n"
        "\n"
        "We would appreciate your feedback, so we can improve this tool.");
}

// Holds session, folders and runner by reference, so they must outlive this object. The reporter
// function is only stored here and first called in open().
SyncScreenState::SyncScreenState(ProfileSession& session, SyncFoldersState& folders, SyncRunner& runner,
                                 SyncPairActions actions, std::function<FeatureUsageReporter&()> reporter,
                                 QObject* parent)
    : QObject(parent), session_(session), folders_(folders), runner_(runner), actions_(actions),
      reporter_(std::move(reporter)), now_([] { return Clock::now(); })
{
    connect(&folders_, &SyncFoldersState::changed, this, &SyncScreenState::changed);
    connect(&runner_, &SyncRunner::changed, this, &SyncScreenState::runningChanged);
}

bool SyncScreenState::loading() const
{
    return folders_.loading() && !reloadFailed_;
}

QVariantList SyncScreenState::folders() const
{
    QVariantList list;
    // After a failed reload the pairs held are another profile's or stale: none is shown.
    if (reloadFailed_)
        return list;
    // Read once, so the relative times of all pairs are measured from the same moment.
    const QDateTime now = now_();
    for (const SyncFolder& folder : folders_.folders()) {
        QVariantList parts{part(folder.localPath), part(syncModeLabel(folder.mode))};
        if (folder.lastSynced)
            parts.append(part(QStringLiteral("Synced: ") + relativeTimeText(*folder.lastSynced, now)));
        if (folder.error)
            parts.append(part(QStringLiteral("Error: ") + *folder.error, QStringLiteral("error")));
        const bool conflict = folder.conflict.value_or(false);
        if (conflict)
            parts.append(part(translate(QStringLiteral("Conflict")), QStringLiteral("error")));
        if (!folder.enabled)
            parts.append(part(translate(QStringLiteral("Stopped")), QStringLiteral("stopped")));
        // Entries keep the order of folders_, because folderAt() looks an index up in that same
        // list; sorting or filtering here would make toggle() and remove() hit another pair.
        list.append(QVariantMap{{QStringLiteral("title"), withoutTrailingSlash(folder.remotePath)},
                                {QStringLiteral("parts"), parts},
                                {QStringLiteral("pairKey"), syncPairKey(folder)},
                                {QStringLiteral("conflict"), conflict},
                                {QStringLiteral("enabled"), folder.enabled},
                                {QStringLiteral("loggerName"), syncLoggerName(folder)}});
    }
    return list;
}

QStringList SyncScreenState::runningKeys() const
{
    return runner_.runningKeys();
}

// Same order as allowedModes(), which selectMode() and selectedModeIndex() index into.
QStringList SyncScreenState::modeLabels() const
{
    QStringList labels;
    for (SyncMode mode : folders_.allowedModes())
            labels.append(translate(syncModeLabel(mode)));
    return labels;
}

int SyncScreenState::selectedModeIndex() const
{
    if (!folders_.selectedMode())
        return -1;
    // indexOf also gives -1 when the selected mode is not among the offered ones. With the six
    // modes of open(), tocloud_compat is 5; in the one-mode list it is 0.
    return int(folders_.allowedModes().indexOf(*folders_.selectedMode()));
}

void SyncScreenState::open()
{
    const std::optional<StorageProfile>& profile = session_.activeProfile();
    // Only a profile that says it has no versioning is limited to the one mode; without an active
    // profile the full list is offered.
    if (profile && profile->supportVersioning == false) {
        folders_.setAllowedModes({SyncMode::tocloud_compat});
        folders_.setSelectedMode(SyncMode::tocloud_compat);
    } else {
        folders_.setAllowedModes({SyncMode::twoway, SyncMode::tolocal, SyncMode::tolocal_keepdeleted,
                                        SyncMode::tocloud, SyncMode::tocloud_keepdeleted, SyncMode::tocloud_compat});
        folders_.setSelectedMode(SyncMode::twoway);
    }
    startFeatureUseReport(reporter_(), usageFeatureName(UsageFeature::sync));
    startReported(QStringLiteral("Sync folders reload"), reload());
}

QCoro::Task<> SyncScreenState::reload()
{
    // The screen may close during the await and take this object with it; a failure is still
    // logged then, but no member is touched.
    const QPointer<SyncScreenState> self(this);
    SyncFoldersState& state = folders_;
    try {
        // requireActiveProfile() is called inside the try, so a missing profile ends in the same
        // catch as a failed load.
        co_await state.reload(session_.requireActiveProfile());
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not load the sync folders"), QString::fromStdString(error.what()));
        if (self) {
            // Set before the signal, since loading() and folders() read it when changed makes the
            // screen ask again.
            self->reloadFailed_ = true;
            Q_EMIT self->changed();
        }
    }
}

void SyncScreenState::showWarning()
{
    const QString title = translate(QStringLiteral("Experimental tool"));
    const QString message = translate(warningMessage());
    const QString icon = QStringLiteral("warning");
    const QString color = QStringLiteral("#FF5722"); // Material deep orange
    startReported(QStringLiteral("Sync warning"), showDialog(message, warningKey, title, icon, color));
}

void SyncScreenState::selectMode(int index)
{
    const QList<SyncMode>& modes = folders_.allowedModes();
    // An index of -1 or past the end leaves the selection as it is.
    if (index >= 0 && index < modes.size())
        folders_.setSelectedMode(modes.at(index));
}

QString SyncScreenState::remoteLocationError(const QString& text) const
{
    // The qualification reaches the free function; the bare name would find this member.
    return tessary::remoteLocationError(text).value_or(QString());
}

// Hands out a copy, so an action keeps the pair it was started for even if a reload replaces the
// list meanwhile.
std::optional<SyncFolder> SyncScreenState::folderAt(int index) const
{
    const QList<SyncFolder>& folders = folders_.folders();
    if (index < 0 || index >= folders.size())
        return std::nullopt;
    return folders.at(index);
}

void SyncScreenState::startAction(const QString& what, std::function<QCoro::Task<>(StorageProfile)> action)
{
    // The lambda captures nothing: its closure is gone when startAction() returns, whereas
    // by-value parameters are copied into the coroutine's frame. There action, and with it
    // whatever the caller's lambda captured, lives until the await is over.
    auto run = [](ProfileSession& session, QString what,
                  std::function<QCoro::Task<>(StorageProfile)> action) -> QCoro::Task<> {
        try {
            co_await action(session.requireActiveProfile());
        } catch (const std::exception& error) {
            const QString text = QString::fromStdString(error.what());
            instanceLogger().warning(what + QStringLiteral(" failed"), text);
            showErrorToast(text);
        }
    };
    startReported(what, run(session_, what, std::move(action)));
}

void SyncScreenState::addPair(const QString& localPath, const QString& remoteText)
{
    // Read at the call, so a selection made while the pair is being added doesn't change its mode.
    const std::optional<SyncMode> mode = folders_.selectedMode();
    const QPointer<SyncScreenState> self(this);
    startAction(QStringLiteral("Adding a sync pair"), [actions = actions_, self, localPath, remoteText, mode](StorageProfile profile) mutable -> QCoro::Task<> {
        co_await actions.add(std::move(profile), localPath, remoteText, mode.value_or(SyncMode::twoway));
        if (self)
            Q_EMIT self->added();
        // Needs no member, so it appears even if the screen has closed; an exception from add()
        // skips both the signal and this toast.
        showToast(translate(QStringLiteral("Sync entry added")));
    });
}

void SyncScreenState::toggle(int index)
{
    const std::optional<SyncFolder> folder = folderAt(index);
    if (!folder)
        return;
    startAction(QStringLiteral("Starting or stopping a sync pair"), [actions = actions_, folder = *folder](StorageProfile profile) mutable -> QCoro::Task<> {
        if (folder.enabled)
            co_await actions.stop(std::move(profile), folder);
        else
            co_await actions.start(std::move(profile), folder);
    });
}

void SyncScreenState::remove(int index)
{
    const std::optional<SyncFolder> folder = folderAt(index);
    if (!folder)
        return;
    startAction(QStringLiteral("Deleting a sync pair"), [actions = actions_, folder = *folder](StorageProfile profile) mutable -> QCoro::Task<> {
        // If this throws, the toast is skipped and startAction() reports the failure instead.
        co_await actions.remove(std::move(profile), folder);
        showToast(translate(QStringLiteral("Entry deleted successfully")));
    });
}

} // namespace tessary
