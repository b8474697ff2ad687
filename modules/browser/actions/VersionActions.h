#pragma once

#include "browser/listing/EntryVersion.h"

#include <QList>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

namespace tessary {

class DriveService;

// What the versions screen's sheet offers for one version, in this order.
enum class VersionContextAction { open, preview, download, delete_, restore };

// "open", "preview", "download", "delete", "restore".
QString versionContextActionName(VersionContextAction action);
// "VersionContextAction." followed by the name.
QString versionContextActionText(VersionContextAction action);

// One operation on versions, as a row of the versions sheet offers it. The rules look at the
// first version. Runs on the remote listings of the screen that opened the sheet.
class VersionAction {
public:
    virtual ~VersionAction() = default;
    VersionAction(const VersionAction&) = delete;
    VersionAction& operator=(const VersionAction&) = delete;

    VersionContextAction action() const { return action_; }
    const QString& icon() const { return icon_; } // a Material Icons glyph name
    const QString& label() const { return label_; } // English; shown through translate
    const QList<EntryVersion>& versions() const { return versions_; }

    virtual QCoro::Task<> run() = 0;

protected:
    VersionAction(VersionContextAction action, const DriveService& drive, QList<EntryVersion> versions, QString icon,
                  QString label);
    const DriveService& drive() const { return drive_; }

private:
    VersionContextAction action_;
    const DriveService& drive_;
    QList<EntryVersion> versions_;
    QString icon_;
    QString label_;
};

// Open, preview and download of a single version are not offered yet: a toast says so.
class VersionNotYetAction : public VersionAction {
public:
    VersionNotYetAction(VersionContextAction action, const DriveService& drive, QList<EntryVersion> versions);
    QCoro::Task<> run() override;
};

// Deletes the versions for good after "Are you sure?"; the screen's list stays as it was.
class VersionDeleteAction : public VersionAction {
public:
    VersionDeleteAction(const DriveService& drive, QList<EntryVersion> versions);
    QCoro::Task<> run() override;
};

// Copies the versions over their keys under "Restoring...".
class VersionRestoreAction : public VersionAction {
public:
    VersionRestoreAction(const DriveService& drive, QList<EntryVersion> versions);
    QCoro::Task<> run() override;
};

std::unique_ptr<VersionAction> createVersionAction(VersionContextAction action, const DriveService& drive,
                                                   QList<EntryVersion> versions);

// The actions the sheet offers for a version: a delete marker only delete; the latest stored
// version all but restore; any other all five.
QList<VersionContextAction> allowedVersionActions(const EntryVersion& version);

// The sheet of the actions allowed for the first version. A tap closes it, completes with the
// tapped action and then runs it on its own (its failure shown as an error toast); a dismissed
// sheet completes with nothing.
QCoro::Task<std::optional<VersionContextAction>> showVersionActionSheet(QList<EntryVersion> versions,
                                                                        const DriveService& drive);

} // namespace tessary
