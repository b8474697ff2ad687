#pragma once

#include "core/CrashReporter.h"
#include "core/Router.h"
#include "storage/S3Listings.h"
#include "support/Async.h"
#include "support/BrowserStateFixture.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"

#include <QObject>
#include <QStringList>

namespace tessary::test {

// The destination picker's scene on the browser state's provider tree: a fresh bucket of the S3
// test server made the active profile's, the move or copy started on listed entries as the entry
// menu starts it, and the bucket's keys read back around the app. It counts the browser state's
// loads.
class PickerProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool picking READ picking)
    Q_PROPERTY(int loads READ loads)

public:
    explicit PickerProbe(BrowserStateFixture& browser) : browser_(browser)
    {
        connect(&browser_.driveState, &DriveState::loadStarted, this, [this] { ++loads_; });
    }

    bool picking() const { return browser_.clipboard.picking(); }
    int loads() const { return loads_; }

    // A fresh bucket holding the keys, the active profile's; nothing shown, no pick, nothing
    // selected.
    Q_INVOKABLE void fillBucket(const QStringList& keys)
    {
        bucket_ = peer_.freshBucket();
        putObjectsUnsigned(peer_, bucket_, keys);
        browser_.env.session.setActiveProfile(peer_.profile(bucket_));
        // A profile switch: whatever an earlier scene showed is gone.
        browser_.driveState.clearForProfileChange();
        browser_.clipboard.clear(false);
    }
    Q_INVOKABLE QStringList storedKeys() const
    {
        QStringList keys;
        for (const ListObjectsResult& page : run(collect(listAllObjects(listingsClient(peer_), bucket_, QString()))))
            for (const Object& object : page.objects)
                keys.append(*object.key);
        keys.sort();
        return keys;
    }
    // The move action on the listed entries of the location shown.
    Q_INVOKABLE void start(const QStringList& ids, bool hideCopy)
    {
        QList<RemoteEntry> entries;
        for (const RemoteEntry& entry : browser_.driveState.entries())
            if (ids.contains(entry.id))
                entries.append(entry);
        const EntryActionContext context{browser_.parts, *ActiveRouter::instance().router(),
                                         *browser_.driveState.location()};
        startReported(QStringLiteral("Starting the pick"), browser_.clipboard.start(context, hideCopy, entries));
    }

private:
    BrowserStateFixture& browser_;
    S3Peer peer_ = S3Peer::get();
    QString bucket_;
    int loads_ = 0;
};

} // namespace tessary::test
