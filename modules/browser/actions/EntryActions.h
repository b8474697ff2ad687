#pragma once

#include "browser/actions/EntryAction.h"

#include <memory>

namespace tessary {

// The entry actions, one class per DriveContextAction value. Each holds the context and entries it
// was built with; the runs of download, delete, trash, versions, share links, the offline toggle
// and opening with the system's application belong to their own features.

class OpenAction : public EntryAction {
public:
    OpenAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// Opens the file preview route for the first entry.
class PreviewAction : public EntryAction {
public:
    PreviewAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// The file preview route with the text view forced, for files the preview has no view for.
class TextPreviewAction : public EntryAction {
public:
    TextPreviewAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

class ShareLinkAction : public EntryAction {
public:
    ShareLinkAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// The rename dialog for the first entry.
class RenameAction : public EntryAction {
public:
    RenameAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// The destination picker for the entries, offering move and copy.
class MoveCopyAction : public EntryAction {
public:
    MoveCopyAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;

    bool hideCopy() const { return hideCopy_; }

protected:
    MoveCopyAction(DriveContextAction action, EntryActionContext context, QList<RemoteEntry> entries, QString icon,
                   QString label, bool hideCopy);

private:
    bool hideCopy_;
};

// The destination picker with copying hidden, so it offers only "MOVE HERE".
class CopyToOwnDriveAction : public MoveCopyAction {
public:
    CopyToOwnDriveAction(EntryActionContext context, QList<RemoteEntry> entries);
};

class DeleteAction : public EntryAction {
public:
    DeleteAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// Restores entries from the trash prefix (profiles without versioning).
class RestoreAction : public EntryAction {
public:
    RestoreAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// Restores the last version of deleted objects (profiles with versioning).
class RestoreVersionAction : public EntryAction {
public:
    RestoreVersionAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

class DeleteForeverAction : public EntryAction {
public:
    DeleteForeverAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

class DeleteVersionsForeverAction : public EntryAction {
public:
    DeleteVersionsForeverAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

class DownloadAction : public EntryAction {
public:
    DownloadAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

class ZipDownloadAction : public EntryAction {
public:
    ZipDownloadAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// Opens the versions route for the first entry's object key.
class ShowVersionsAction : public EntryAction {
public:
    ShowVersionsAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;
};

// Its label says, when it is built, whether every entry is already kept offline: "Available
// offline" with a green icon, else "Make available offline". Reads the offline store of the
// context's services.
class ToggleOfflineAction : public EntryAction {
public:
    ToggleOfflineAction(EntryActionContext context, QList<RemoteEntry> entries);
    QCoro::Task<> run() override;

private:
    struct Look {
        QString label;
        std::optional<QColor> iconColor;
    };
    static Look lookFor(const EntryActionContext& context, const QList<RemoteEntry>& entries);
    ToggleOfflineAction(Look look, EntryActionContext context, QList<RemoteEntry> entries);
};

// The action of the value, holding the context and the entries.
std::unique_ptr<EntryAction> createEntryAction(DriveContextAction action, EntryActionContext context,
                                               QList<RemoteEntry> entries);

} // namespace tessary
