/*
 * Ties screen states and browser parts to the lifetime of a Services tree. browserPartsOf() builds
 * the parts once and hangs them on the tree as a named child object, where later calls find them.
 * ServicesBinding works in two steps: rebind() drops the old tree's connections, and after it
 * returns true the caller connects to the new tree and passes those connections to keep().
 */
#include "browser/screens/ServicesBinding.h"

#include "browser/editing/MoveCopyClipboard.h"
#include "browser/listing/DriveState.h"
#include "browser/listing/EntryCache.h"
#include "browser/preview/PreviewState.h"
#include "browser/search/SearchIndex.h"
#include "browser/share/ShareLinkState.h"
#include "browser/uploads/ContentUploads.h"
#include "core/AppDirectories.h"
#include "core/AppSettings.h"
#include "core/FeatureUsageReporter.h"
#include "storage/ProfileSession.h"
#include "transfers/OfflineFilesStore.h"
#include "transfers/TransferManager.h"

#include <QObject>

namespace tessary {

namespace {

const QString partsHolderName = QStringLiteral("browserParts");

struct PartsHolder : QObject {
    PartsHolder(BrowserParts parts, QObject* tree) : QObject(tree), parts(std::move(parts))
    {
        setObjectName(partsHolderName);
    }
    BrowserParts parts;
};

} // namespace

BrowserParts& browserPartsOf(Services& tree)
{
    // The holder declares no Q_OBJECT, so it is found by name as a plain QObject and then cast
    // dynamically. Only direct children are searched, so a holder deeper in the tree is not taken
    // for this one's.
    if (auto* holder = dynamic_cast<PartsHolder*>(tree.findChild<QObject*>(partsHolderName, Qt::FindDirectChildrenOnly)))
        return holder->parts;
    // The references are looked up now, the lambdas' objects only when called. The lambdas capture
    // the tree by reference, so copies of them must not outlive it.
    BrowserParts parts{tree.get<DriveState>(),
                       tree.get<EntryCache>(),
                       tree.get<SearchIndex>(),
                       tree.get<OfflineFilesStore>(),
                       tree.get<TransferManager>(),
                       tree.get<ProfileSession>(),
                       tree.get<AppSettings>(),
                       tree.get<AppDirectories>(),
                       [&tree]() -> MoveCopyClipboard& { return tree.get<MoveCopyClipboard>(); },
                       [&tree]() -> PreviewState& { return tree.get<PreviewState>(); },
                       [&tree]() -> ShareLinkState& { return tree.get<ShareLinkState>(); },
                       [&tree]() -> FeatureUsageReporter& { return tree.get<FeatureUsageReporter>(); },
                       [&tree]() -> ContentUploads& { return tree.get<ContentUploads>(); },
                       {}};
    // The tree is the holder's QObject parent and deletes it, so the returned reference is valid
    // as long as the tree.
    return (new PartsHolder(std::move(parts), &tree))->parts;
}

bool ServicesBinding::rebind(Services* services)
{
    // The QPointer reads null once its tree is destroyed, so a new tree counts as different even
    // at the same address.
    if (services_ == services)
        return false;
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    services_ = services;
    return true;
}

void ServicesBinding::keep(std::initializer_list<QMetaObject::Connection> connections)
{
    connections_.append(connections);
}

} // namespace tessary
