#include "support/TestPeers.h"

#include <QEventLoop>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QProcess>
#include <QUrl>
#include <QUuid>
#include <gtest/gtest.h>
#include <stdexcept>

namespace tessary::test {

namespace {

QByteArray sendUnsigned(const QByteArray& verb, const QUrl& url, const QByteArray& body)
{
    // The test server checks no signatures, so fixtures are set up without our own S3 client.
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setHeader(QNetworkRequest::ContentTypeHeader, "application/xml");
    QNetworkReply* reply = manager.sendCustomRequest(request, verb, body);
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    const QByteArray reply_body = reply->readAll();
    reply->deleteLater();
    if (status < 200 || status >= 300)
        throw std::runtime_error(("S3 test server refused " + verb + " " + url.toEncoded() + ": "
                                  + QByteArray::number(status) + " " + reply_body).toStdString());
    return reply_body;
}

} // namespace

S3Peer S3Peer::get()
{
    const QString endpoint = qEnvironmentVariable("TESSARY_TEST_S3_ENDPOINT");
    if (endpoint.isEmpty())
        throw std::runtime_error("TESSARY_TEST_S3_ENDPOINT is not set: run the tests through "
                                 "scripts/test (or scripts/with-test-peers)");
    S3Peer peer;
    const QUrl url(endpoint);
    peer.endpoint = endpoint;
    peer.host = url.host();
    peer.port = url.port();
    return peer;
}

QString S3Peer::freshBucket(bool versioned) const
{
    const QString name = QStringLiteral("t-")
        + QUuid::createUuid().toString(QUuid::WithoutBraces).left(18).toLower();
    sendUnsigned("PUT", QUrl(endpoint + "/" + name), {});
    if (versioned)
        setVersioning(name, QStringLiteral("Enabled"));
    return name;
}

void S3Peer::setVersioning(const QString& bucket, const QString& status) const
{
    sendUnsigned("PUT", QUrl(endpoint + "/" + bucket + "?versioning"),
                 "<VersioningConfiguration xmlns=\"http://s3.amazonaws.com/doc/2006-03-01/\"><Status>" + status.toUtf8()
                     + "</Status></VersioningConfiguration>");
}

StorageProfile S3Peer::profile(const QString& bucket) const
{
    StorageProfile profile;
    profile.bucketName = bucket;
    profile.keyId = accessKey;
    profile.applicationKey = secretKey;
    profile.endpoint = endpoint;
    profile.host = host;
    profile.port = port;
    profile.useSSL = false;
    profile.region = region;
    return profile;
}

ProcessResult runProcess(const QString& program, const QStringList& args, const QByteArray& input,
                         const QProcessEnvironment& env, int timeoutMs)
{
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(program, args);
    if (!process.waitForStarted())
        throw std::runtime_error(("cannot start " + program + ": " + process.errorString()).toStdString());
    if (!input.isEmpty())
        process.write(input);
    process.closeWriteChannel();
    if (!process.waitForFinished(timeoutMs)) {
        process.kill();
        throw std::runtime_error((program + " did not finish in time").toStdString());
    }
    return {process.exitCode(), process.readAllStandardOutput(), process.readAllStandardError()};
}

Rclone::Rclone(const QString& password, const QString& remote, bool encryptNames)
    : env_(QProcessEnvironment::systemEnvironment())
{
    env_.remove(QStringLiteral("AWS_CA_BUNDLE"));
    env_.insert(QStringLiteral("RCLONE_CONFIG_SECRET_TYPE"), QStringLiteral("crypt"));
    env_.insert(QStringLiteral("RCLONE_CONFIG_SECRET_REMOTE"), remote);
    env_.insert(QStringLiteral("RCLONE_CONFIG_SECRET_PASSWORD"), obscure(password));
    env_.insert(QStringLiteral("RCLONE_CONFIG_SECRET_FILENAME_ENCRYPTION"),
                encryptNames ? QStringLiteral("standard") : QStringLiteral("off"));
    env_.insert(QStringLiteral("RCLONE_CONFIG_SECRET_DIRECTORY_NAME_ENCRYPTION"),
                encryptNames ? QStringLiteral("true") : QStringLiteral("false"));
    env_.insert(QStringLiteral("RCLONE_CONFIG_SECRET_FILENAME_ENCODING"), QStringLiteral("base64"));
}

void Rclone::addS3Remote(const S3Peer& peer)
{
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_TYPE"), QStringLiteral("s3"));
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_PROVIDER"), QStringLiteral("Other"));
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_ENDPOINT"), peer.endpoint);
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_ACCESS_KEY_ID"), peer.accessKey);
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_SECRET_ACCESS_KEY"), peer.secretKey);
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_REGION"), peer.region);
    env_.insert(QStringLiteral("RCLONE_CONFIG_S3_FORCE_PATH_STYLE"), QStringLiteral("true"));
}

ProcessResult Rclone::run(const QStringList& args, const QByteArray& input, int timeoutMs) const
{
    return runProcess(QStringLiteral("/usr/bin/rclone"),
                      QStringList{QStringLiteral("--config"), QStringLiteral("/dev/null")} + args,
                      input, env_, timeoutMs);
}

namespace {
// cryptdecode prints "<input> \t <output>" and exits 0 even when it fails.
QString cryptdecodeOutput(const ProcessResult& result)
{
    const QString line = QString::fromUtf8(result.out).trimmed();
    const int tab = line.indexOf(QStringLiteral(" \t "));
    if (tab < 0 || line.endsWith(QStringLiteral("Failed to decrypt")))
        throw std::runtime_error(("rclone cryptdecode failed: " + result.out + result.err).toStdString());
    return line.mid(tab + 3);
}
} // namespace

QString Rclone::encryptName(const QString& plain) const
{
    return cryptdecodeOutput(run({QStringLiteral("cryptdecode"), QStringLiteral("--reverse"),
                                  QStringLiteral("secret:"), plain}));
}

QString Rclone::decryptName(const QString& encrypted) const
{
    return cryptdecodeOutput(run({QStringLiteral("cryptdecode"), QStringLiteral("secret:"), encrypted}));
}

QString Rclone::obscure(const QString& password)
{
    const ProcessResult result = runProcess(QStringLiteral("/usr/bin/rclone"),
                                            {QStringLiteral("obscure"), QStringLiteral("-")},
                                            password.toUtf8());
    return QString::fromUtf8(result.out).trimmed();
}

} // namespace tessary::test
