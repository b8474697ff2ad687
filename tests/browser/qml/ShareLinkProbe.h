#pragma once

#include "browser/share/ShareLinkState.h"
#include "support/BrowserStateFixture.h"
#include "support/TestPeers.h"
#include "support/UploadPeers.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QObject>
#include <QVariant>

namespace tessary::test {

// Sets the share screen's scene on the browser state's provider tree: a fresh share state, the
// active profile (plain or encrypted) of a bucket of the S3 test server, the entries a route
// hands the screen, and the clipboard the screen copies to.
class ShareLinkProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QObject* services READ services CONSTANT)

public:
    explicit ShareLinkProbe(BrowserStateFixture& browser) : browser_(browser) {}

    QObject* services() const { return &browser_.services; }

    Q_INVOKABLE void reset(bool encrypted)
    {
        const S3Peer peer = S3Peer::get();
        if (bucket_.isEmpty())
            bucket_ = peer.freshBucket();
        browser_.env.session.setActiveProfile(
            encrypted ? upload::uploadProfile(peer, quint16(peer.port), bucket_, QStringLiteral("pw"))
                      : peer.profile(bucket_));
        browser_.shareLink.clearLink();
        browser_.shareLink.setRaw(false);
        browser_.shareLink.resetOptions();
        QGuiApplication::clipboard()->clear();
        qputenv("TESSARY_SHARE_VIEWER_URL", "https://viewer.example");
    }
    // The route's "entries" argument: `count` text files.
    Q_INVOKABLE QVariant entries(int count) const
    {
        QList<RemoteEntry> files;
        for (int i = 0; i < count; ++i)
            files.append(BrowserStateFixture::file(QStringLiteral("file%1.txt").arg(i), QStringLiteral("text"), 1));
        return QVariant::fromValue(files);
    }
    Q_INVOKABLE QString link() const { return browser_.shareLink.linkText(); }
    Q_INVOKABLE QString expiresAt() const { return browser_.shareLink.expiresAt().value_or(QString()); }
    Q_INVOKABLE QString clipboardText() const { return QGuiApplication::clipboard()->text(); }

private:
    BrowserStateFixture& browser_;
    QString bucket_;
};

} // namespace tessary::test
