#pragma once

#include "browser/editing/EntrySheet.h"
#include "core/AppGlobals.h"
#include "core/Router.h"
#include "support/BrowserStateFixture.h"
#include "support/ConfirmDialogLookup.h"
#include "support/TestPeers.h"
#include "transfers/MediaKind.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessary::test {

// Opens the create and rename dialog as the browser does, over the browser state's provider
// tree whose active profile is on the S3 test server, and records what the dialog completed with.
class EntrySheetProbe : public QObject {
    Q_OBJECT
    // "pending" while the dialog is open, then the entry's id, or "none".
    Q_PROPERTY(QString result MEMBER result_ NOTIFY changed)
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)

public:
    explicit EntrySheetProbe(BrowserStateFixture& browser) : browser_(browser) {}

    // A fresh bucket as the active profile's, or with missingBucket one that does not exist; the
    // root shown.
    Q_INVOKABLE void reset(QQuickItem* window, bool missingBucket)
    {
        rootNavigatorKey().attach(window);
        const S3Peer peer = S3Peer::get();
        const QString bucket = missingBucket ? QStringLiteral("no-such-bucket-here") : peer.freshBucket();
        browser_.env.session.setActiveProfile(peer.profile(bucket));
        Location root;
        initRootLocation(root);
        browser_.openLocation(root);
        result_.clear();
        Q_EMIT changed();
    }

    // The dialog creating an entry of the kind in the root.
    Q_INVOKABLE void openCreate(const QString& kind)
    {
        result_ = QStringLiteral("pending");
        Q_EMIT changed();
        [](EntrySheetProbe* self, EntryActionContext context, QString kind) -> QCoro::Task<> {
            const std::optional<RemoteEntry> entry = co_await showEntrySheet(context, kind);
            self->result_ = entry ? entry->id : QStringLiteral("none");
            Q_EMIT self->changed();
        }(this, EntryActionContext{browser_.parts, router_, *browser_.driveState.location()}, kind);
    }

    // The dialog renaming the file of that plain path at the root (names are not encrypted).
    Q_INVOKABLE void openRename(const QString& path)
    {
        RemoteEntry entry;
        entry.id = path;
        entry.filePath = path;
        entry.name = path;
        entry.type = entryTypeForPath(path);
        result_ = QStringLiteral("pending");
        Q_EMIT changed();
        [](EntrySheetProbe* self, EntryActionContext context, RemoteEntry entry) -> QCoro::Task<> {
            const std::optional<RemoteEntry> renamed = co_await showEntrySheet(context, entry);
            self->result_ = renamed ? renamed->id : QStringLiteral("none");
            Q_EMIT self->changed();
        }(this, EntryActionContext{browser_.parts, router_, *browser_.driveState.location()}, entry);
    }

    // Screenshots for a person to look at, in the build tree beside the test program.
    QString artefactDir() const
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
        QDir().mkpath(dir);
        return dir;
    }

    // The dialog on the attached window, or null.
    Q_INVOKABLE QObject* sheet() const { return test::openItemNamed(QStringLiteral("entrySheet")); }

Q_SIGNALS:
    void changed();

private:
    BrowserStateFixture& browser_;
    Router router_;
    QString result_;
};

} // namespace tessary::test
