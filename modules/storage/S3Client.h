#pragma once

#include "storage/S3Transport.h"
#include "storage/SorviError.h"

#include <QMap>
#include <QString>
#include <QCoro/QCoroTask>
#include <memory>
#include <optional>

class QNetworkAccessManager;

namespace tessary {

// What a client connects with. `endpoint` is a host name or IPv4 address (no scheme, no port).
struct S3ClientSettings {
    QString endpoint;
    qint64 port = 443;
    bool useSSL = true;
    QString accessKey;
    QString secretKey; // never logged
    std::optional<QString> region;
    // Temporary credentials: sent (and signed) as x-amz-security-token.
    std::optional<QString> sessionToken;
    // Put in front of every request URL (a CORS proxy ending in "apiurl=").
    std::optional<QString> proxyPrefix;
    // Every multipart part carries Content-MD5.
    bool sendPartMd5 = false;
    // The manager requests go through; none = threadNetworkAccessManager(). It must live on the
    // thread that sends the requests.
    QNetworkAccessManager* networkAccessManager = nullptr;
};

// State shared by copies of one client (its settings and the bucket-region cache).
struct S3ClientState {
    S3ClientSettings settings;
    QMap<QString, QString> bucketRegionCache;
};

// The app's S3 client bound to one endpoint and key pair. Cheap to make; copies share the region
// cache. Make one per use and drop it afterwards; use it from one thread.
class S3Client {
public:
    static constexpr qint64 partSize = 64LL * 1024 * 1024;
    static constexpr qint64 maxObjectSize = 5LL * 1024 * 1024 * 1024 * 1024;

    // Validates the endpoint, then the port (InvalidEndpointError, InvalidPortError).
    explicit S3Client(S3ClientSettings settings);

    const S3ClientSettings& settings() const { return state_->settings; }
    const QString& endpoint() const { return state_->settings.endpoint; }
    qint64 port() const { return state_->settings.port; }
    bool useSSL() const { return state_->settings.useSSL; }
    const QString& accessKey() const { return state_->settings.accessKey; }
    const QString& secretKey() const { return state_->settings.secretKey; }
    const std::optional<QString>& region() const { return state_->settings.region; }
    QMap<QString, QString>& bucketRegionCache() const { return state_->bucketRegionCache; }

    // The request layer (with the client's sendPartMd5 setting).
    S3Transport transport() const { return S3Transport(*this, state_->settings.sendPartMd5); }

    // Shortcuts to transport().sendRequest / signRequest.
    QCoro::Task<S3Response> sendRequest(S3RequestOptions options) const;
    QCoro::Task<S3StreamedResponse> signRequest(S3RequestOptions options) const;

private:
    friend class S3Transport;
    explicit S3Client(std::shared_ptr<S3ClientState> state) : state_(std::move(state)) {}
    std::shared_ptr<S3ClientState> state_;
};

// Status rules: below 400 passes when no status is expected or it matches, otherwise
// S3ResponseError "<expected> expected, got <status>"; 400 and above throws S3ResponseError with
// the parsed error body (an empty body gives code and message = the reason phrase).
void checkResponse(const S3Response& response, std::optional<int> expectedStatus = std::nullopt);
// The same on a streamed reply: on the expected status the body stays unread for the caller;
// otherwise the body is read (and parsed when the status is 400 or above) and the error thrown.
QCoro::Task<> expectStatus(S3StreamedResponse& response, int expectedStatus);

bool isValidDomain(const QString& host);
bool isValidIPv4(const QString& host);
// A bare IPv6 literal such as "::1": brackets are added only where a URL or Host header needs them.
bool isValidIPv6(const QString& host);
bool isValidEndpoint(const QString& endpoint);
bool isValidPort(qint64 port);

void validateBucketName(const QString& name); // InvalidBucketNameError
void validateObjectName(const QString& name); // InvalidObjectNameError
void validatePrefix(const QString& prefix);   // InvalidPrefixError

// Removes a leading run of ".".
QString stripLeadingDots(const QString& text);

} // namespace tessary
