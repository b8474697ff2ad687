#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace tessary {

class S3CancelToken;

// A received share's manifest that cannot be used: an address or a file address that is not
// http or https, an error status, a charset nobody knows, a body without a "files" list.
class ShareManifestError : public std::runtime_error {
public:
    explicit ShareManifestError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// Whether the address is one the browser may fetch from a received link: http or https with a
// host. Qt would also read file:, qrc: and data: addresses, which a link must never reach.
bool isWebAddress(const QString& address);

// How often and how long the manifest GET waits for a server that answers 503.
struct ManifestRetries {
    int retries = 3;
    std::chrono::milliseconds firstWait{500};
    double growth = 1.5; // the wait before retry n is firstWait × growth^(n - 1)
};

// The "files" list of the manifest at the address. The body is decoded with the charset the
// reply declares, UTF-8 when it declares none (the manifest is uploaded as "application/json"
// without one). Throws ShareManifestError, the request's S3NetworkError, RequestTimeoutError and
// RequestCancelledError, and nlohmann::json::exception for a body that is not JSON.
QCoro::Task<nlohmann::ordered_json> fetchShareManifestFiles(QString address,
                                                           std::shared_ptr<S3CancelToken> cancelToken,
                                                           ManifestRetries retries = {});

} // namespace tessary
