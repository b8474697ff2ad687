#pragma once

#include "browser/listing/FolderRouteArgs.h"
#include "core/FeatureUsageReporter.h"
#include "platform/Platform.h"
#include "support/Async.h"
#include "support/BrowserLocations.h"
#include "support/BrowserStateFixture.h"
#include "support/LoopbackServer.h"

#include "browser/preview/PreviewCacheManager.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QImage>
#include <QObject>
#include <QPainter>
#include <QTemporaryDir>
#include <QVariantList>

namespace tessary::test {

// Sets the scene of the listing views' screen tests on a real browser state: the location shown,
// the entries appended as a load appends them, the picker, the platform, and an S3 stand-in on
// 127.0.0.1 whose listing replies the test chooses ("fail": an S3 error, "stall": a reply that
// never ends), so a first page fails or a next page stays loading. It counts the listing
// requests and reads the features the browser's parts reported. Objects named *.png and *.jpg are pictures of the
// stand-in's own (a colour from the name), or, with setPictures(false) and for names holding "missing", a 500; they go through a
// preview cache in a temporary folder.
class ListingProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services CONSTANT)
    Q_PROPERTY(int listingRequests READ listingRequests)
    Q_PROPERTY(QStringList reported READ reported)
    Q_PROPERTY(QStringList selectedIds READ selectedIds)
    Q_PROPERTY(QString artefactDir READ artefactDir CONSTANT)

public:
    explicit ListingProbe(BrowserStateFixture& browser)
        : browser_(browser), server_([this](const LoopbackServer::Request& request) { return reply(request); })
    {
        setPreviewCacheDirectory(previewCache_.path());
    }
    ~ListingProbe() override { setPreviewCacheDirectory(std::nullopt); }

    QObject* services() const { return &browser_.services; }
    int listingRequests() const
    {
        int count = 0;
        for (const LoopbackServer::Request& request : server_.requests())
            count += isPicture(request) ? 0 : 1;
        return count;
    }
    Q_INVOKABLE int pictureRequests() const { return int(server_.requests().size()) - listingRequests(); }
    Q_INVOKABLE void setPictures(bool served) { picturesServed_ = served; }
    QStringList reported() const { return browser_.usageReports.features(); }
    QStringList selectedIds() const { return browser_.driveState.selection().ids(); }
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
        browser_.driveState.clearForProfileChange(); // the profile reset below reloads nothing
        Platform::resetOverride();
        mode_ = QStringLiteral("fail");
        picturesServed_ = true;
        browser_.usageReports.reports.clear();
        browser_.clipboard.clear(false);
        setGrid(true);
        setVersioning(QStringLiteral("absent"));
        browser_.keepOffline({});
        show(QStringLiteral("root"));
        run(emptyPreviewCache(*browser_.env.session.activeProfile()));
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
        profile.region = QStringLiteral("us-east-1");
        if (versioning != QLatin1String("absent"))
            profile.supportVersioning = versioning == QLatin1String("true");
        browser_.env.session.setActiveProfile(profile);
        browser_.env.session.notifyListeners();
    }
    // Changes the active profile as the settings do, then tells the session's listeners:
    // "key" (another master key), "names" (name encryption toggled), "versioning" (toggled).
    Q_INVOKABLE void changeProfile(const QString& change)
    {
        StorageProfile profile = *browser_.env.session.activeProfile();
        if (change == QLatin1String("key"))
            profile.encryptionKey = SharedSecret(SecretBytes(QByteArray("a2V5") + QByteArray::number(++keys_)));
        else if (change == QLatin1String("names"))
            profile.filepathEncryptionEnabled = !profile.filepathEncryptionEnabled.value_or(false);
        else
            profile.supportVersioning = !profile.supportVersioning.value_or(false);
        browser_.env.session.setActiveProfile(profile);
        browser_.env.session.notifyListeners();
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
    static bool isPicture(const LoopbackServer::Request& request)
    {
        const QByteArray path = request.target.left(request.target.indexOf('?'));
        return path.endsWith(".png") || path.endsWith(".jpg");
    }

    // A landscape of the name's colour: sky, a sun and a hill, so the pictures look like photos.
    static QByteArray pictureFor(const QByteArray& path)
    {
        const QColor colour = QColor::fromHsv(int(qHash(path) % 360), 120, 220);
        QImage image(320, 240, QImage::Format_RGB32);
        image.fill(colour);
        QPainter painter(&image);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(QColor(255, 240, 160));
        painter.drawEllipse(QPointF(230, 70), 30, 30);
        painter.setBrush(colour.darker(170));
        painter.drawEllipse(QPointF(110, 300), 220, 130);
        painter.end();
        QByteArray bytes;
        QBuffer buffer(&bytes);
        buffer.open(QIODevice::WriteOnly);
        image.save(&buffer, "PNG");
        return bytes;
    }

    LoopbackServer::Response reply(const LoopbackServer::Request& request) const
    {
        if (isPicture(request)) {
            if (!picturesServed_ || request.target.contains("missing"))
                return LoopbackServer::plain(500, "Internal Server Error", "broken");
            LoopbackServer::Response picture;
            picture.headers = {{"Content-Type", "image/png"}};
            picture.body = pictureFor(request.target.left(request.target.indexOf('?')));
            return picture;
        }
        if (mode_ == QLatin1String("stall")) {
            LoopbackServer::Response stalled = LoopbackServer::xml(200, QByteArray(4096, ' '));
            stalled.stallAfterBytes = 10;
            return stalled;
        }
        return LoopbackServer::xml(500, "<Error><Code>InternalError</Code><Message>The listing broke</Message></Error>");
    }

    BrowserStateFixture& browser_;
    LoopbackServer server_;
    int keys_ = 0;
    QString mode_ = QStringLiteral("fail");
    bool picturesServed_ = true;
    QTemporaryDir previewCache_;
};

} // namespace tessary::test
