#pragma once

#include "browser/listing/Location.h"
#include "storage/StorageProfile.h"
#include "transfers/RemoteEntry.h"

#include <QObject>
#include <QPointer>
#include <QVariant>
#include <optional>

namespace tessary {

class DriveState;
class OfflineFilesStore;
class PreviewState;
class Services;

// What every preview view's state reads: the provider tree, the entry on screen and the location
// it was opened from (DriveState's, whose profile reads the entries: a received share's own). The
// view sets `services` and `entry` (a RemoteEntry, or the preview screen's map of it, whose "id"
// names PreviewState's entry, else one of the listing's) and then calls start().
class PreviewViewState : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services WRITE setServices NOTIFY servicesChanged)
    Q_PROPERTY(QVariant entry READ entryValue WRITE setEntryValue NOTIFY entryChanged)
    // Busy spinners are the system's activity indicator (ListingSpinner's "apple").
    Q_PROPERTY(bool appleSpinner READ appleSpinner CONSTANT)

public:
    explicit PreviewViewState(QObject* parent = nullptr);

    QObject* services() const { return services_; }
    void setServices(QObject* services);
    QVariant entryValue() const;
    void setEntryValue(const QVariant& value);
    void setEntry(RemoteEntry entry);
    // The entry; a map's id is looked up when first asked for, once the services are there.
    const RemoteEntry& entry() const;
    bool appleSpinner() const;

protected:
    Services& tree() const; // throws std::logic_error when the view was given none
    DriveState& driveState() const;
    OfflineFilesStore& offlineFiles() const;
    PreviewState& previewState() const;
    // The location is the offline root or an offline folder: the content is the offline copy.
    bool inOfflineLocation() const;
    // The location is a received share.
    bool inSharedFilesLocation() const;
    bool inKind(LocationKind kind) const;
    std::optional<StorageProfile> locationProfile() const;

Q_SIGNALS:
    void servicesChanged();
    void entryChanged();

private:
    QPointer<QObject> services_;
    mutable RemoteEntry entry_;
    mutable std::optional<QString> unresolvedId_;
};

} // namespace tessary
