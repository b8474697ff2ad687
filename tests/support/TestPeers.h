#pragma once

#include "storage/StorageProfile.h"

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace tessary::test {

// The S3 test server started by scripts/with-test-peers (moto on 127.0.0.1).
struct S3Peer {
    QString endpoint; // "http://127.0.0.1:<port>"
    QString host;     // "127.0.0.1"
    int port = 0;
    // Fixed credentials: the server checks no signature, the signer still needs a pair.
    QString accessKey = QStringLiteral("AKIAIOSFODNN7EXAMPLE");
    QString secretKey = QStringLiteral("wJalrXUtnFEMI/K7MDENG/bPxRfiCYEXAMPLEKEY");
    QString region = QStringLiteral("us-east-1");

    // Fails the calling test when the peer is not running (never a silent skip).
    static S3Peer get();
    // A new, empty bucket with a unique name, optionally with versioning enabled.
    QString freshBucket(bool versioned = false) const;
    // Sets the bucket's versioning status ("Enabled", "Suspended").
    void setVersioning(const QString& bucket, const QString& status) const;
    // A profile of `bucket` on this server: its credentials, endpoint, host, port and region,
    // over plain HTTP.
    StorageProfile profile(const QString& bucket) const;
};

struct ProcessResult {
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to completion (stdin fed from `input`), failing the test if it cannot start.
ProcessResult runProcess(const QString& program, const QStringList& args,
                         const QByteArray& input = {},
                         const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment(),
                         int timeoutMs = 120000);

// rclone, configured through environment variables only (--config /dev/null).
class Rclone {
public:
    // A crypt remote named "secret" (filename encryption standard, directory names encrypted,
    // base64 names, no second password) over `remote` (a local folder or "s3:bucket").
    Rclone(const QString& password, const QString& remote, bool encryptNames = true);
    // Also define the S3 remote "s3" pointing at the S3 test server.
    void addS3Remote(const S3Peer& peer);

    // A benchmark's long run passes a longer time-out than runProcess's.
    ProcessResult run(const QStringList& args, const QByteArray& input = {}, int timeoutMs = 120000) const;
    // The encrypted form of a plain path and back, through `rclone cryptdecode`.
    QString encryptName(const QString& plain) const;
    QString decryptName(const QString& encrypted) const;
    static QString obscure(const QString& password);

private:
    QProcessEnvironment env_;
};

} // namespace tessary::test
