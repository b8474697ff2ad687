#pragma once

#include "browser/search/SearchIndex.h"
#include "core/AppGlobals.h"
#include "platform/Clock.h"
#include "platform/Preferences.h"
#include "support/Async.h"
#include "support/ConfirmDialogLookup.h"
#include "support/BrowserStateFixture.h"
#include "support/ListingsPeers.h"
#include "support/LogCapture.h"
#include "support/LoopbackServer.h"
#include "support/TestPeers.h"

#include <QObject>
#include <QQuickItem>
#include <QQmlEngine>
#include <QQuickWindow>
#include <QStringList>
#include <atomic>
#include <memory>

namespace tessary::test {

// Sets the search screen's scene on the browser state's provider tree: a bucket of the S3 test
// server indexed by a real walk and made the active profile's, the index's stored refresh time
// against a fixed clock, and a rebuild held open by a stand-in server, so the screen sees one run.
// It counts the browser state's loads and records the "instance" log.
class SearchProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int loads READ loads)
    Q_PROPERTY(bool rebuilding READ rebuilding)
    Q_PROPERTY(QStringList logLines READ logLines)

public:
    static constexpr qint64 hourMs = 3600000;

    explicit SearchProbe(BrowserStateFixture& browser)
        : browser_(browser), heldServer_([this](const LoopbackServer::Request&) { return emptyListing(!released_); })
    {
        connect(&browser_.driveState, &DriveState::loadStarted, this, [this] { ++loads_; });
    }
    ~SearchProbe() override { Clock::reset(); }

    int loads() const { return loads_; }
    bool rebuilding() const { return browser_.searchIndex.rebuilding(); }
    QStringList logLines() const { return log_ ? log_->lines() : QStringList(); }

    // A fresh scene on the window of the item: the bucket indexed and active, nothing shown, the
    // index rebuilt just now by the fixed clock, no load counted, an empty log.
    Q_INVOKABLE void reset(QQuickItem* item)
    {
        rootNavigatorKey().attach(item);
        const S3Peer peer = S3Peer::get();
        if (bucket_.isEmpty()) {
            bucket_ = peer.freshBucket();
            putObjectsUnsigned(peer, bucket_,
                               {"docs/report.pdf", "docs/notes.txt", "photos/beach.jpg", "photos/report-cover.png",
                                "music/song.mp3", "ab.txt"});
        }
        const StorageProfile profile = peer.profile(bucket_);
        browser_.env.session.setActiveProfile(profile);
        run(browser_.searchIndex.walkBucket(profile));
        now_ = QDateTime::currentDateTimeUtc();
        setStoredAge(0);
        browser_.driveState.clearForProfileChange();
        loads_ = 0;
        log_ = std::make_unique<LogCapture>();
    }

    // The real clock again, for the tests after these.
    Q_INVOKABLE void restoreClock() { Clock::reset(); }

    // The index of the active profile was last rebuilt ageMs before now; a negative age: never.
    Q_INVOKABLE void setStoredAge(qint64 ageMs)
    {
        const StorageProfile profile = *browser_.env.session.activeProfile();
        if (ageMs < 0) {
            Preferences::instance().remove(SearchIndex::refreshTimePreference + profileKeyFingerprint(profile, false));
        } else {
            const QDateTime stored = now_.addMSecs(-ageMs);
            Clock::setForTesting([stored] { return stored; });
            SearchIndex::storeRefreshTime(profile);
        }
        const QDateTime now = now_;
        Clock::setForTesting([now] { return now; });
    }

    // The stored refresh time of the active profile; -1 when none.
    Q_INVOKABLE qint64 storedTime() const
    {
        return SearchIndex::readRefreshTime(*browser_.env.session.activeProfile()).value_or(-1);
    }
    Q_INVOKABLE qint64 now() const { return now_.toMSecsSinceEpoch(); }

    // A rebuild of another bucket whose listing the stand-in holds until releaseRebuild().
    Q_INVOKABLE void startHeldRebuild()
    {
        StorageProfile held;
        held.bucketName = QStringLiteral("held");
        held.keyId = QStringLiteral("key");
        held.applicationKey = QStringLiteral("secret");
        held.endpoint = QStringLiteral("127.0.0.1");
        held.host = QStringLiteral("127.0.0.1");
        held.port = heldServer_.port();
        held.useSSL = false;
        released_ = false;
        browser_.searchIndex.rebuild(held);
    }
    // Also when its request has not arrived yet: the stand-in then answers it at once.
    Q_INVOKABLE void releaseRebuild()
    {
        released_ = true;
        heldServer_.releaseHeldBodies();
    }

    // The names listed for the shown location, in order.
    Q_INVOKABLE QStringList results() const
    {
        QStringList names;
        for (const RemoteEntry& entry : browser_.driveState.entries())
            names.append(entry.name.value_or(QString()));
        return names;
    }
    // A parameter of the shown location's query; "<none>" when absent or null.
    Q_INVOKABLE QString queryParam(const QString& key) const
    {
        const auto& location = browser_.driveState.location();
        return location ? location->query.value(key).value_or(QStringLiteral("<none>")) : QStringLiteral("<none>");
    }
    Q_INVOKABLE QString locationKind() const
    {
        return browser_.driveState.property("locationKind").toString();
    }
    // Shows another location above the search, as a folder opened from its results does.
    Q_INVOKABLE void openFolder(const QString& key)
    {
        Location folder;
        initFolderLocation(folder, BrowserStateFixture::file(key, QStringLiteral("folder")));
        browser_.openLocation(folder);
    }

    // The confirmation dialog on the attached window, or null.
    Q_INVOKABLE QObject* confirmDialog() const { return test::openConfirmDialog(); }

private:
    static LoopbackServer::Response emptyListing(bool held)
    {
        LoopbackServer::Response reply = LoopbackServer::xml(
            200, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult "
                 "xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Name>held</Name><Prefix></Prefix>"
                 "<KeyCount>0</KeyCount><MaxKeys>1000</MaxKeys><IsTruncated>false</IsTruncated></ListBucketResult>");
        if (held)
            reply.holdAfterBytes = 10;
        return reply;
    }

    BrowserStateFixture& browser_;
    LoopbackServer heldServer_;
    std::unique_ptr<LogCapture> log_;
    QString bucket_;
    QDateTime now_;
    int loads_ = 0;
    std::atomic<bool> released_ = true;
};

} // namespace tessary::test
