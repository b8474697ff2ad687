#include "sync/SyncScreenState.h"

#include "core/CrashReporter.h"
#include "core/Feedback.h"
#include "core/RelativeTime.h"
#include "core/Services.h"
#include "core/Translate.h"
#include "core/UsageFeature.h"
#include "core/FeatureUsageReporter.h"
#include "core/WarningOnce.h"
#include "platform/Clock.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "sync/SyncEngine.h"
#include "sync/SyncFoldersState.h"
#include "sync/SyncLabels.h"
#include "sync/SyncPairActions.h"
#include "sync/SyncRemoteLocation.h"
#include "sync/SyncRunner.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"

#include <stdexcept>

namespace tessary {

namespace {

QVariantMap part(const QString& text, const QString& tone = {})
{
    return QVariantMap{{QStringLiteral("text"), text}, {QStringLiteral("tone"), tone}};
}

// The bucket root "/" keeps its slash: an empty title would read as a broken row.
QString withoutTrailingSlash(QString path)
{
    if (path.size() > 1 && path.endsWith(u'/'))
        path.chop(1);
    return path;
}

QCoro::Task<> showDialog(QString message, QString key, QString title, QString icon, QString color)
{
    co_await showWarningOnce(std::move(message), std::move(key), std::move(title), std::move(icon), std::move(color));
}

SyncPairActions pairActions(Services& services)
{
    return SyncPairActions(services.get<SyncSettingsRepository>(), services.get<SyncStateRepository>(),
                           services.get<SyncFoldersState>(), services.get<SyncRunner>(), services.get<SyncEngine>());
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

SyncScreenState::SyncScreenState(QObject* parent) : QObject(parent), now_([] { return Clock::now(); }) {}

void SyncScreenState::setServices(QObject* services)
{
    if (services_ == services)
        return;
    if (services_) {
        disconnect(&foldersState(), nullptr, this, nullptr);
        disconnect(&runner(), nullptr, this, nullptr);
    }
    // Anything but the provider tree leaves the screen empty (a screen built outside the app).
    services_ = qobject_cast<Services*>(services);
    if (services_) {
        connect(&foldersState(), &SyncFoldersState::changed, this, &SyncScreenState::changed);
        connect(&runner(), &SyncRunner::changed, this, &SyncScreenState::runningChanged);
    }
    Q_EMIT changed();
    Q_EMIT runningChanged();
}

Services& SyncScreenState::tree() const
{
    auto* tree = qobject_cast<Services*>(services_);
    if (!tree)
        throw std::logic_error("The sync screen was not given the app's services");
    return *tree;
}

SyncFoldersState& SyncScreenState::foldersState() const
{
    return tree().get<SyncFoldersState>();
}

SyncRunner& SyncScreenState::runner() const
{
    return tree().get<SyncRunner>();
}

bool SyncScreenState::loading() const
{
    return services_ ? foldersState().loading() && !reloadFailed_ : true;
}

QVariantList SyncScreenState::folders() const
{
    QVariantList list;
    // After a failed reload the pairs held are another profile's or stale: none is shown.
    if (!services_ || reloadFailed_)
        return list;
    const QDateTime now = now_();
    for (const SyncFolder& folder : foldersState().folders()) {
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
    return services_ ? runner().runningKeys() : QStringList();
}

QStringList SyncScreenState::modeLabels() const
{
    QStringList labels;
    if (services_)
        for (SyncMode mode : foldersState().allowedModes())
            labels.append(translate(syncModeLabel(mode)));
    return labels;
}

int SyncScreenState::selectedModeIndex() const
{
    if (!services_ || !foldersState().selectedMode())
        return -1;
    return int(foldersState().allowedModes().indexOf(*foldersState().selectedMode()));
}

void SyncScreenState::open()
{
    if (!services_) {
        instanceLogger().warning(QStringLiteral("The sync folders screen was opened without the app's services"));
        return;
    }
    const std::optional<StorageProfile> profile = activeProfileOrNull();
    if (profile && profile->supportVersioning == false) {
        foldersState().setAllowedModes({SyncMode::tocloud_compat});
        foldersState().setSelectedMode(SyncMode::tocloud_compat);
    } else {
        foldersState().setAllowedModes({SyncMode::twoway, SyncMode::tolocal, SyncMode::tolocal_keepdeleted,
                                        SyncMode::tocloud, SyncMode::tocloud_keepdeleted, SyncMode::tocloud_compat});
        foldersState().setSelectedMode(SyncMode::twoway);
    }
    reportFeatureUse(usageFeatureName(UsageFeature::sync));
    startReported(QStringLiteral("Sync folders reload"), reload());
}

QCoro::Task<> SyncScreenState::reload()
{
    const QPointer<SyncScreenState> self(this);
    SyncFoldersState& state = foldersState();
    try {
        co_await state.reload(requireActiveProfile());
    } catch (const std::exception& error) {
        instanceLogger().warning(QStringLiteral("Could not load the sync folders"), QString::fromStdString(error.what()));
        if (self) {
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
    if (!services_)
        return;
    const QList<SyncMode>& modes = foldersState().allowedModes();
    if (index >= 0 && index < modes.size())
        foldersState().setSelectedMode(modes.at(index));
}

QString SyncScreenState::remoteLocationError(const QString& text) const
{
    return tessary::remoteLocationError(text).value_or(QString());
}

std::optional<SyncFolder> SyncScreenState::folderAt(int index) const
{
    if (!services_)
        return std::nullopt;
    const QList<SyncFolder>& folders = foldersState().folders();
    if (index < 0 || index >= folders.size())
        return std::nullopt;
    return folders.at(index);
}

void SyncScreenState::startAction(const QString& what, std::function<QCoro::Task<>(StorageProfile)> action)
{
    auto run = [](QString what, std::function<QCoro::Task<>(StorageProfile)> action) -> QCoro::Task<> {
        try {
            co_await action(requireActiveProfile());
        } catch (const std::exception& error) {
            const QString text = QString::fromStdString(error.what());
            instanceLogger().warning(what + QStringLiteral(" failed"), text);
            showErrorToast(text);
        }
    };
    startReported(what, run(what, std::move(action)));
}

void SyncScreenState::addPair(const QString& localPath, const QString& remoteText)
{
    if (!services_)
        return;
    Services& services = tree();
    const std::optional<SyncMode> mode = foldersState().selectedMode();
    const QPointer<SyncScreenState> self(this);
    startAction(QStringLiteral("Adding a sync pair"), [&services, self, localPath, remoteText, mode](StorageProfile profile) -> QCoro::Task<> {
        SyncPairActions actions = pairActions(services);
        co_await actions.add(std::move(profile), localPath, remoteText, mode.value_or(SyncMode::twoway));
        if (self)
            Q_EMIT self->added();
        showToast(translate(QStringLiteral("Sync entry added")));
    });
}

void SyncScreenState::toggle(int index)
{
    const std::optional<SyncFolder> folder = folderAt(index);
    if (!folder)
        return;
    Services& services = tree();
    startAction(QStringLiteral("Starting or stopping a sync pair"), [&services, folder = *folder](StorageProfile profile) -> QCoro::Task<> {
        SyncPairActions actions = pairActions(services);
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
    Services& services = tree();
    startAction(QStringLiteral("Deleting a sync pair"), [&services, folder = *folder](StorageProfile profile) -> QCoro::Task<> {
        SyncPairActions actions = pairActions(services);
        co_await actions.remove(std::move(profile), folder);
        showToast(translate(QStringLiteral("Entry deleted successfully")));
    });
}

} // namespace tessary
