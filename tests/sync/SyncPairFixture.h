#pragma once

#include "storage/StorageProfile.h"
#include "support/DownloadHarness.h"
#include "support/TestPeers.h"
#include "support/UploadProxy.h"
#include "sync/SyncEngine.h"
#include "sync/SyncSettingsRepository.h"
#include "sync/SyncStateRepository.h"

#include <QDateTime>
#include <QMap>
#include <QTemporaryDir>
#include <memory>
#include <optional>

namespace tessary::test {

// A folder pair as start-up builds its services: a bucket of the S3 test server behind the
// recording proxy, a local folder, the sync databases in a data folder of their own, the transfer
// manager, and the engine. The pair is
// "local" <-> "docs/" unless set otherwise.
class SyncPairFixture {
public:
    explicit SyncPairFixture(SyncMode mode, bool versioned = true, const std::optional<QString>& password = std::nullopt,
                             const QString& remoteRoot = QStringLiteral("docs/"));
    ~SyncPairFixture();

    // A fresh engine and transfer manager over the same folders and bucket (a restarted app).
    void restart();

    // Runs syncFolder to its end; true when it stopped.
    bool sync(const QString& subPath = {});

    QString localPath(const QString& rel) const { return pair.localPath + u'/' + rel; }
    void writeLocal(const QString& rel, const QByteArray& content, const std::optional<QDateTime>& modified = std::nullopt);
    std::optional<QByteArray> readLocal(const QString& rel) const;
    QDateTime localTime(const QString& rel) const;

    // Objects by their plain path relative to the remote root; written and read around the proxy.
    void putRemote(const QString& rel, const QByteArray& content);
    void deleteRemote(const QString& rel);
    std::optional<QByteArray> readRemote(const QString& rel) const;
    // Every object's relative path and content.
    QMap<QString, QByteArray> remoteFiles() const;
    QDateTime remoteTime(const QString& rel) const;
    QString remoteETag(const QString& rel) const;
    // The latest delete marker's time.
    QDateTime markerTime(const QString& rel) const;

    // The row of rel (remoteId = root + rel, localPath = the local full path).
    SyncStateEntry row(const QString& rel) const;
    std::optional<SyncStateEntry> findRow(const QString& rel) const;
    void putRow(const SyncStateEntry& entry);
    SyncStateEntry rowFor(const QString& rel) const; // the key fields only
    int rowCount() const;
    SyncFolder storedPair() const;

    QTemporaryDir folder;
    S3Peer peer;
    QString bucket;
    std::optional<QString> password;
    std::unique_ptr<UploadProxy> proxy;
    StorageProfile profile;
    SyncFolder pair;
    std::unique_ptr<DownloadHarness> harness;
    std::unique_ptr<SyncStateRepository> syncState;
    std::unique_ptr<SyncSettingsRepository> settings;
    std::unique_ptr<SyncEngine> engine;
};

} // namespace tessary::test
