/*
 * Gives the preview views their entry and the location facts they branch on, all read through the
 * services object the view was handed. An entry arrives either whole or as a map, of which only
 * the id is kept. That id is resolved on the first call of entry(), because QML may assign the
 * entry before the services. The location helpers ask DriveState afresh on each call, so they need
 * the services too.
 */
#include "browser/preview/PreviewViewState.h"

#include "browser/listing/DriveState.h"
#include "browser/preview/PreviewState.h"
#include "core/Services.h"
#include "platform/Platform.h"
#include "transfers/OfflineFilesStore.h"

#include <stdexcept>
#include <utility>

namespace tessary {

PreviewViewState::PreviewViewState(QObject* parent) : QObject(parent) {}

void PreviewViewState::setServices(QObject* services)
{
    if (services_ == services)
        return;
    services_ = services;
    Q_EMIT servicesChanged();
}

QVariant PreviewViewState::entryValue() const { return QVariant::fromValue(entry_); }

void PreviewViewState::setEntryValue(const QVariant& value)
{
    if (value.metaType() == QMetaType::fromType<RemoteEntry>()) {
        setEntry(value.value<RemoteEntry>());
        return;
    }
    // Resetting the entry keeps fields of the previous one from mixing with the new id. A value
    // that is no map gives an empty id.
    entry_ = RemoteEntry();
    unresolvedId_ = value.toMap().value(QStringLiteral("id")).toString();
    Q_EMIT entryChanged();
}

void PreviewViewState::setEntry(RemoteEntry entry)
{
    entry_ = std::move(entry);
    unresolvedId_.reset();
    Q_EMIT entryChanged();
}

const RemoteEntry& PreviewViewState::entry() const
{
    if (!unresolvedId_)
        return entry_;
    // Taking the id out here makes the lookup run once per assigned value; later calls return the
    // stored entry, even if the listing has changed since.
    const QString id = *std::exchange(unresolvedId_, std::nullopt);
    // The preview screen stores the whole entry (its stream address too) before it builds a view.
    const RemoteEntry& previewed = tree().get<PreviewState>().entry();
    if (previewed.id == id) {
        entry_ = previewed;
        return entry_;
    }
    entry_.id = id; // one no longer listed keeps its id alone, and shows as not available
    for (const RemoteEntry& listed : driveState().entries()) {
        if (listed.id == id) {
            entry_ = listed;
            break;
        }
    }
    return entry_;
}

bool PreviewViewState::appleSpinner() const { return Platform::showsAppleActivityIndicator(); }

Services& PreviewViewState::tree() const
{
    // The guarded pointer turns null when the services are destroyed, so this one test covers
    // services never set, already gone or of another type.
    auto* services = qobject_cast<Services*>(services_.data());
    if (!services)
        throw std::logic_error("A preview view was not given the app's services");
    return *services;
}

DriveState& PreviewViewState::driveState() const { return tree().get<DriveState>(); }
OfflineFilesStore& PreviewViewState::offlineFiles() const { return tree().get<OfflineFilesStore>(); }
PreviewState& PreviewViewState::previewState() const { return tree().get<PreviewState>(); }

bool PreviewViewState::inKind(LocationKind kind) const
{
    // With no location open the answer is false for every kind.
    const std::optional<Location>& location = driveState().location();
    return location && location->kind == kind;
}

bool PreviewViewState::inOfflineLocation() const
{
    return inKind(LocationKind::OfflineRootLocation) || inKind(LocationKind::OfflineFolderLocation);
}

bool PreviewViewState::inSharedFilesLocation() const { return inKind(LocationKind::SharedFilesLocation); }

std::optional<StorageProfile> PreviewViewState::locationProfile() const { return driveState().locationProfile(); }

} // namespace tessary
