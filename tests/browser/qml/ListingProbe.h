#pragma once

#include "browser/FolderRouteArgs.h"
#include "core/FeatureUsageReporter.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "support/BrowserStateFixture.h"
#include "support/LoopbackServer.h"
#include "support/RecordingUsageReporter.h"

#include <QCoreApplication>
#include <QDir>
#include <QObject>
#include <QVariantList>

namespace tessary::test {

// Sets the scene of the listing views' screen tests on a real browser state: the location shown,
// the entries appended as a load appends them, the picker, the platform, and an S3 stand-in on
// 127.0.0.1 whose listing replies the test chooses ("fail": an S3 error, "stall": a reply that
// never ends), so a first page fails or a next page stays loading. It counts the listing
// requests and records the features reported.
class ListingProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services CONSTANT)
    Q_PROPERTY(int listingRequests READ listingRequests)
    Q_PROPERTY(QStringList reported READ reported)
    Q_PROPERTY(QStringList selectedIds READ selectedIds)
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)

public:
    explicit ListingProbe(BrowserStateFixture& browser)
        : browser_(browser), server_([this](const LoopbackServer::Request&) { return reply(); })
    {
    }

    QObject* services() const { return &browser_.services; }
    int listingRequests() const { return int(server_.requests().size()); }
    QStringList reported() const { return reporter_.features(); }
    QStringList selectedIds() const { return browser_.driveState.selectedIds(); }
    // Screenshots for a person to look at, in the build tree beside the test program.
    QString artefactDir() const
    {
        const QString dir = QCoreApplication::applicationDirPath() + QStringLiteral("/artefacts");
        QDir().mkpath(dir);
        return dir;
    }
    Q_INVOKABLE void select(const QString& id) { browser_.driveState.setEntrySelected(id, true); }

    // A fresh scene: Linux, grid mode, not picking, nothing selected, the stand-in answering
    // "fail", the root shown without entries.
    Q_INVOKABLE void reset()
    {
        Platform::resetOverride();
        mode_ = QStringLiteral("fail");
        reporter_.reports.clear();
        browser_.clipboard.clear(false);
        setGrid(true);
        setVersioning(QStringLiteral("absent"));
        browser_.keepOffline({});
        show(QStringLiteral("root"));
    }
    Q_INVOKABLE void poseAs(const QString& platform)
    {
        static const QMap<QString, PlatformKind> kinds{{"linux", PlatformKind::Linux}, {"macos", PlatformKind::MacOS},
                                                       {"android", PlatformKind::Android}, {"ios", PlatformKind::IOS}};
        Platform::overrideForTesting(kinds.value(platform));
    }
    // "absent", "true" or "false" for the active profile's supportVersioning.
    Q_INVOKABLE void setVersioning(const QString& versioning)
    {
        StorageProfile profile;
        profile.bucketName = QStringLiteral("photos");
        profile.keyId = QStringLiteral("key");
        profile.applicationKey = QStringLiteral("secret");
        profile.endpoint = QStringLiteral("127.0.0.1");
        profile.host = QStringLiteral("127.0.0.1");
        profile.port = server_.port();
        profile.useSSL = false;
        if (versioning != QLatin1String("absent"))
            profile.supportVersioning = versioning == QLatin1String("true");
        browser_.env.session.setActiveProfile(profile);
    }
    Q_INVOKABLE void setGrid(bool grid)
    {
        run(browser_.env.settings.setFileListMode(grid ? FileListMode::Grid : FileListMode::List));
    }
    Q_INVOKABLE void setPicking(bool picking) { browser_.clipboard.setPickingForTesting(picking); }
    Q_INVOKABLE void setReplies(const QString& mode) { mode_ = mode; }

    // Shows a location without loading it: "root", "folder" (docs/), "recent", "trash",
    // "search" (query "rep"), "offlineFolder" (offline/), "albums"; "none" clears it.
    Q_INVOKABLE void show(const QString& kind)
    {
        if (kind == QLatin1String("none")) {
            browser_.driveState.clearForProfileChange();
            browser_.driveState.clearSelection(true);
            return;
        }
        Location location;
        if (kind == QLatin1String("folder"))
            location = folderLocation(QStringLiteral("docs/"));
        else if (kind == QLatin1String("recent"))
            initRecentLocation(location);
        else if (kind == QLatin1String("trash"))
            initTrashRootLocation(location);
        else if (kind == QLatin1String("search")) {
            initSearchResultsLocation(location);
            location.query.set(QStringLiteral("query"), QStringLiteral("rep"));
        } else if (kind == QLatin1String("offlineFolder"))
            initOfflineFolderLocation(location, folderEntry(QStringLiteral("offline/")));
        else if (kind == QLatin1String("albums"))
            initDeviceAlbumsLocation(location, std::nullopt);
        else
            initRootLocation(location);
        // A scene of its own: no error or page of the one before.
        browser_.driveState.clearForProfileChange();
        browser_.openLocation(location);
        browser_.driveState.clearSelection(true);
    }

    // The arguments of a folder page as the router hands them: a folder "docs/" of the kind
    // ("folder", "trashFolder" or "offlineFolder").
    Q_INVOKABLE QVariantMap folderArguments(const QString& kind) const
    {
        const RemoteEntry folder = folderEntry(QStringLiteral("docs/"));
        Location location;
        if (kind == QLatin1String("trashFolder"))
            initTrashFolderLocation(location, folder);
        else if (kind == QLatin1String("offlineFolder"))
            initOfflineFolderLocation(location, folder);
        else
            initFolderLocation(location, folder);
        return FolderRouteArgs{location}.toExtra().toMap();
    }

    // Appends files as a load does: each {key, type, size (optional)}; with more, the page says
    // another one follows.
    Q_INVOKABLE void appendPage(const QVariantList& files, bool more = false)
    {
        RemotePage page;
        if (more) {
            page.pageInfo.hasNext = true;
            page.pageInfo.continuationToken = QStringLiteral("next");
        }
        for (const QVariant& value : files) {
            const QVariantMap file = value.toMap();
            RemoteEntry entry = BrowserStateFixture::file(
                file.value("key").toString(), file.value("type", QStringLiteral("file")).toString(),
                file.contains("size") ? std::optional<qint64>(file.value("size").toLongLong()) : std::nullopt);
            entry.updatedAt = QDateTime(QDate(2024, 3, 5), QTime(14, 7, 9));
            page.data.append(entry);
        }
        browser_.driveState.applyRemotePage(page);
    }
    // Loads the shown location's first page from the stand-in, as a screen does, without waiting.
    Q_INVOKABLE void loadFirstPage()
    {
        // The failure lands in lastError, which the views show.
        [](DriveState& state) -> QCoro::Task<> {
            try {
                co_await state.reload();
            } catch (const std::exception&) {
            }
        }(browser_.driveState);
    }
    Q_INVOKABLE void keepOffline(const QStringList& keys)
    {
        QList<RemoteEntry> entries;
        for (const QString& key : keys)
            entries.append(BrowserStateFixture::file(key, QStringLiteral("file")));
        browser_.keepOffline(entries);
    }

private:
    LoopbackServer::Response reply() const
    {
        if (mode_ == QLatin1String("stall")) {
            LoopbackServer::Response stalled = LoopbackServer::xml(200, QByteArray(4096, ' '));
            stalled.stallAfterBytes = 10;
            return stalled;
        }
        return LoopbackServer::xml(500, "<Error><Code>InternalError</Code><Message>The listing broke</Message></Error>");
    }

    BrowserStateFixture& browser_;
    LoopbackServer server_;
    RecordingUsageReporter reporter_;
    QString mode_ = QStringLiteral("fail");
};

} // namespace tessary::test
