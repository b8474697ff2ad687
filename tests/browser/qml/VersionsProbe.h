#pragma once

#include "browser/actions/EntryDeletion.h"
#include "browser/actions/VersionActions.h"
#include "core/AppGlobals.h"
#include "support/BrowserStateFixture.h"
#include "support/LoopbackServer.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessary::test {

// Sets the scene of the deletion and versions screen tests: the active profile on an S3
// stand-in on 127.0.0.1 whose versions listing the test chooses ("versions": a latest delete
// marker over a version with a quoted eTag; "forbidden": 403 "Access Denied"), the delete
// confirmation started as the Delete action starts it, and the versions sheet for one version.
class VersionsProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString sheetResult MEMBER sheetResult_ NOTIFY changed)

public:
    explicit VersionsProbe(BrowserStateFixture& browser)
        : browser_(browser), server_([this](const LoopbackServer::Request&) { return reply(); })
    {
    }

    // The profile on the stand-in; managed gives it a managedUserId.
    Q_INVOKABLE void reset(QQuickItem* window, const QString& mode, bool managed = false)
    {
        rootNavigatorKey().attach(window);
        mode_ = mode;
        StorageProfile profile;
        profile.bucketName = QStringLiteral("bucket");
        profile.endpoint = QStringLiteral("127.0.0.1");
        profile.host = QStringLiteral("127.0.0.1");
        profile.port = server_.port();
        profile.useSSL = false;
        profile.keyId = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
        profile.applicationKey = QStringLiteral("stand-in-secret");
        profile.region = QStringLiteral("us-east-1");
        if (managed)
            profile.managedUserId = QStringLiteral("user-1");
        browser_.env.session.setActiveProfile(profile);
        sheetResult_.clear();
    }

    // Opens the delete confirmation for one file; nothing is deleted unless the test confirms.
    Q_INVOKABLE void startDelete()
    {
        RemoteEntry entry = BrowserStateFixture::file(QStringLiteral("a.txt"), QStringLiteral("file"));
        deleteWithConfirmation(browser_.driveState, {entry});
    }

    // The versions sheet for one version: "marker" (the latest delete marker), "latest" (the
    // latest stored version) or "older".
    Q_INVOKABLE void openSheet(const QString& kind)
    {
        EntryVersion version;
        version.key = QStringLiteral("a.txt");
        version.versionId = QStringLiteral("v1");
        version.isDeleteMarker = kind == QLatin1String("marker");
        version.isLatest = kind != QLatin1String("older");
        sheetResult_ = QStringLiteral("pending");
        [](VersionsProbe* self, EntryVersion version) -> QCoro::Task<> {
            const QList<EntryVersion> versions{version};
            const auto chosen = co_await showVersionActionSheet(versions, self->browser_.drive);
            self->sheetResult_ = chosen ? versionContextActionName(*chosen) : QStringLiteral("none");
            Q_EMIT self->changed();
        }(this, version);
    }

    // A dialog or sheet of that objectName on the attached window, or null.
    Q_INVOKABLE QObject* popup(const QString& name) const
    {
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* found = anchor ? anchor->window()->contentItem()->findChild<QObject*>(name) : nullptr;
        if (found)
            QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
        return found;
    }

Q_SIGNALS:
    void changed();

private:
    LoopbackServer::Response reply() const
    {
        LoopbackServer::Response response;
        response.headers.append(qMakePair(QByteArray("Content-Type"), QByteArray("application/xml")));
        if (mode_ == QLatin1String("forbidden")) {
            response.status = 403;
            response.reason = "Forbidden";
            response.body = "<Error><Code>AccessDenied</Code><Message>Access Denied</Message></Error>";
            return response;
        }
        response.body = "<ListVersionsResult><IsTruncated>false</IsTruncated>"
                        "<DeleteMarker><Key>a.txt</Key><VersionId>m1</VersionId><IsLatest>true</IsLatest>"
                        "<LastModified>2024-03-05T14:03:09.000Z</LastModified></DeleteMarker>"
                        "<Version><Key>a.txt</Key><VersionId>v1</VersionId><IsLatest>false</IsLatest>"
                        "<LastModified>2024-03-04T10:00:00.000Z</LastModified><ETag>\"abc\"</ETag><Size>12</Size>"
                        "<StorageClass>STANDARD</StorageClass></Version>"
                        "<Version><Key>a.txt.bak</Key><VersionId>b1</VersionId><IsLatest>true</IsLatest>"
                        "<LastModified>2024-03-06T10:00:00.000Z</LastModified><ETag>\"bak\"</ETag><Size>3</Size>"
                        "<StorageClass>STANDARD</StorageClass></Version></ListVersionsResult>";
        return response;
    }

    BrowserStateFixture& browser_;
    LoopbackServer server_;
    QString mode_ = QStringLiteral("versions");
    QString sheetResult_;
};

} // namespace tessary::test
