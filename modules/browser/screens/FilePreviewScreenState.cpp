/*
 * Resolves a route's entry id to a RemoteEntry, tells the screen which view displays it, and pages
 * to its neighbours in the listing. open() has to run first: it fills entry_, and without an entry
 * the getters describing it give empty or false values while paging and the button actions do
 * nothing. Paging leaves entry_ alone and replaces the route instead.
 */
#include "browser/screens/FilePreviewScreenState.h"

#include "browser/listing/BrowserParts.h"
#include "browser/listing/DriveState.h"
#include "browser/preview/EncryptedVideoProbe.h"
#include "browser/actions/EntryActionMenu.h"
#include "browser/preview/OpenWithSystemApp.h"
#include "browser/preview/PreviewState.h"
#include "browser/listing/ReportedRun.h"
#include "core/Router.h"
#include "platform/Platform.h"

#include <algorithm>

namespace tessary {

namespace {

// A video of an encrypted profile that no open has given a proxy address yet: its player would
// be handed the ciphertext.
bool needsStreamAddress(const RemoteEntry& entry, const std::optional<StorageProfile>& profile)
{
    return entry.type == QLatin1String("video") && !entry.streamUrl && profile && profile->encryptionKey;
}

// The parameters are taken by value because the coroutine can suspend while page() returns and its
// locals go away; reference parameters could dangle.
QCoro::Task<> replacePreview(EntryActionContext context, RemoteEntry entry, std::optional<StorageProfile> profile)
{
    // True only when profile holds a value, which is what makes *profile valid inside this branch.
    if (needsStreamAddress(entry, profile)) {
        co_await openEncryptedVideo(context, entry, *profile, Router::Operation::Replace);
        co_return;
    }
    const QString location = filePreviewLocation(entry.id);
    co_await context.router.navigate(Router::Operation::Replace, location);
}

} // namespace

FilePreviewScreenState::FilePreviewScreenState(BrowserParts& parts, QObject* parent) : QObject(parent), parts_(parts) {}

QVariantMap FilePreviewScreenState::entryValue() const
{
    return entry_ ? previewEntryValue(*entry_) : QVariantMap();
}

PreviewView FilePreviewScreenState::view() const
{
    // viewSource(), viewName() and textView() test entry_ before calling this, so the fallback
    // only keeps a call without an entry valid.
    return entry_ ? previewViewFor(*entry_, forceText_) : PreviewView::previewUnavailableView;
}

QUrl FilePreviewScreenState::viewSource() const { return entry_ ? previewViewSource(view()) : QUrl(); }

QString FilePreviewScreenState::viewName() const { return entry_ ? previewViewName(view()) : QString(); }

bool FilePreviewScreenState::textView() const { return entry_ && view() == PreviewView::textPreview; }

bool FilePreviewScreenState::galleryAsset() const
{
    if (!entry_)
        return false;
    const std::optional<Location>& location = parts_.driveState.location();
    return location && location->kind == LocationKind::DeviceAlbumsLocation;
}

bool FilePreviewScreenState::showsOpenButton() const { return Platform::opensFilesWithSystemApps(); }

void FilePreviewScreenState::open(const QString& id, bool forceText)
{
    id_ = id;
    forceText_ = forceText;
    // Cleared first, so a failed lookup cannot leave the entry of an earlier call on the screen.
    entry_.reset();
    PreviewState& preview = parts_.preview();
    // The listing is searched only when the preview state holds another entry or none. If it holds
    // "a" and "b" is asked for, the first listed "b" is handed over; if "b" is not listed, "a"
    // stays held.
    if (preview.entry().id.isEmpty() || preview.entry().id != id) {
        const QList<RemoteEntry>& entries = parts_.driveState.entries();
        const auto same = std::find_if(entries.begin(), entries.end(),
                                       [&](const RemoteEntry& entry) { return entry.id == id; });
        if (same != entries.end())
            preview.setEntry(*same);
    }
    // Compared again because the search may have found nothing. An empty id is refused here, since
    // it would otherwise match a held entry whose id is empty too.
    if (preview.entry().id == id && !id.isEmpty())
        entry_ = preview.entry();
    if (!entry_)
        navigateLater(QStringLiteral("/"));
    Q_EMIT changed();
}

void FilePreviewScreenState::page(PageDirection direction)
{
    Router* router = ActiveRouter::instance().router();
    if (!entry_ || !router || textView())
        return;
    DriveState& driveState = parts_.driveState;
    const std::optional<RemoteEntry> target = pagedEntry(driveState.entries(), entry_->id, direction);
    if (!target || !driveState.location())
        return;
    // Emitted only once a target and a location are certain, so paging past an end does not make a
    // view dispose of a player that stays on screen. It has to come before the replacement starts.
    Q_EMIT leaving();
    runReporting(replacePreview(EntryActionContext{parts_, *router, *driveState.location()}, *target,
                                     driveState.locationProfile()),
                      QStringLiteral("Paging to ") + target->id);
}

void FilePreviewScreenState::dragEnded(double velocity)
{
    // A drag for which dragPageDirection() gives no direction leaves the page as it is.
    if (const std::optional<PageDirection> direction = dragPageDirection(velocity))
        page(*direction);
}

void FilePreviewScreenState::openInSystemApp()
{
    Router* router = ActiveRouter::instance().router();
    if (!entry_ || !router || !parts_.driveState.location())
        return;
    const EntryActionContext context{parts_, *router, *parts_.driveState.location()};
    runReporting(openWithSystemApp(context, *entry_), QStringLiteral("Opening ") + entry_->id);
}

void FilePreviewScreenState::showActions()
{
    Router* router = ActiveRouter::instance().router();
    if (!entry_ || !router || !parts_.driveState.location())
        return;
    // The menu runs the picked action and reports its failure itself.
    showEntryActions({*entry_}, EntryActionContext{parts_, *router, *parts_.driveState.location()}, true);
}

} // namespace tessary
