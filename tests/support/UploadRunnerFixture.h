#pragma once

#include "core/AppDirectories.h"
#include "core/NotificationService.h"
#include "storage/ProfileSession.h"
#include "support/UploadFixture.h"
#include "transfers/DownloadService.h"
#include "transfers/TransferManager.h"
#include "transfers/UploadService.h"

#include <QTemporaryDir>
#include <memory>

namespace tessary::test {

// A transfer manager of its own (boxes in a temporary folder, real save timers) whose active
// profile uploads through the recording proxy to a fresh bucket of the S3 test server.
class UploadRunnerTest : public UploadTest {
protected:
    void SetUp() override;
    void TearDown() override;

    // Makes the profile the active one (boxes follow it).
    void activate(const std::optional<StorageProfile>& profile);
    // A manager over the same boxes, as after a restart, its announcements shown as the app shows
    // them.
    void restartManager();

    // Appends the file to the waiting queue as the browser does; returns its transfer key.
    QString enqueue(const QString& localFile, const QString& parentId = QString());
    // runUploads to its end; rethrows its failure.
    void runUploads();

    // The upload under the key (fails the test when absent or not an upload).
    const UploadTransfer& upload(const QString& key) const;
    QString errorMessage(const QString& key) const;

    // Read straight from the S3 test server, around the proxy: object keys (awscli), an object's
    // bytes (our client), and the unfinished multipart uploads (awscli).
    QStringList storedKeys() const;
    QByteArray storedBytes(const QString& key) const;
    int unfinishedMultipartUploads() const;
    ProcessResult aws(QStringList args) const;

    QTemporaryDir boxDir_;
    ProfileSession session_;
    AppDirectories directories_;
    NotificationService notifications_;
    std::unique_ptr<DownloadService> downloads_;
    std::unique_ptr<UploadService> uploads_;
    std::unique_ptr<TransferManager> manager_;
};

// Rethrows the failure of a task that test::run would not report.
void runRethrowing(QCoro::Task<> task);

} // namespace tessary::test
