#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QString>
#include <chrono>
#include <exception>
#include <optional>

namespace tessary {

// The S3 client's error family. what() reads "SorviError: " followed by the message.
class SorviError : public std::exception {
public:
    explicit SorviError(QString message);
    const QString& message() const { return message_; }
    const char* what() const noexcept override { return text_.constData(); }

private:
    QString message_;
    QByteArray text_;
};

// The error document S3 sends with a failed request (children of the reply's root element).
struct Error {
    std::optional<QString> code;
    std::optional<QString> key;
    std::optional<QString> message;
    std::optional<QString> versionId;
    std::optional<QString> resource;
    std::optional<QString> requestId;

    // "Error{code: ..., key: ..., message: ..., versionId: ...}"; absent fields read "null".
    QString toString() const;
    bool operator==(const Error&) const = default;
};

// A reply with status 400 or above (error() holds the parsed S3 error body), or a reply whose
// status is not the expected one (error() is empty, message "200 expected, got 204").
class S3ResponseError : public SorviError {
public:
    S3ResponseError(QString message, int status, std::optional<Error> error);
    int status() const { return status_; }
    const std::optional<Error>& error() const { return error_; }
    // Shortcuts into error(); empty when absent.
    QString code() const { return error_ && error_->code ? *error_->code : QString(); }
    QString resource() const { return error_ && error_->resource ? *error_->resource : QString(); }
    QString requestId() const { return error_ && error_->requestId ? *error_->requestId : QString(); }

private:
    int status_;
    std::optional<Error> error_;
};

// "Invalid port number [<port>]"
class InvalidPortError : public SorviError {
public:
    explicit InvalidPortError(qint64 port);
};

// "Invalid endpoint [<endpoint>]"
class InvalidEndpointError : public SorviError {
public:
    explicit InvalidEndpointError(const QString& endpoint);
};

// "Invalid bucket name: <name>"
class InvalidBucketNameError : public SorviError {
public:
    explicit InvalidBucketNameError(const QString& name);
};

// "Invalid object name: <name>"
class InvalidObjectNameError : public SorviError {
public:
    explicit InvalidObjectNameError(const QString& name);
};

// "Invalid prefix: <prefix>"
class InvalidPrefixError : public SorviError {
public:
    explicit InvalidPrefixError(const QString& prefix);
};

// "expires param cannot be less than 1 seconds" / "expires param cannot be greater than 7 days"
class InvalidExpiresError : public SorviError {
public:
    using SorviError::SorviError;
};

// "invalid expire time value: <value>"
class InvalidExpireValueError : public SorviError {
public:
    explicit InvalidExpireValueError(qint64 value);
};

// "removeObjects maximum 1000 objects limit exceeded"
class RemoveObjectsLimitError : public SorviError {
public:
    RemoveObjectsLimitError();
};

// The connection failed (refused, reset, dropped mid-body, TLS failure). The text never holds
// a request URL's signature or credential. The reply's error code and whether the server closed
// the connection before the TLS handshake ended let callers tell failures apart by kind, never by
// their (translated, platform-worded) texts; failures that are not the network's own keep
// UnknownNetworkError.
class S3NetworkError : public SorviError {
public:
    explicit S3NetworkError(QString message, QNetworkReply::NetworkError code = QNetworkReply::UnknownNetworkError,
                            bool closedDuringTlsHandshake = false)
        : SorviError(std::move(message)), code_(code), closedDuringTlsHandshake_(closedDuringTlsHandshake)
    {
    }
    QNetworkReply::NetworkError networkError() const { return code_; }
    bool closedDuringTlsHandshake() const { return closedDuringTlsHandshake_; }

private:
    QNetworkReply::NetworkError code_;
    bool closedDuringTlsHandshake_;
};

// Nothing went out or came in for the idle time-out (requestIdleTimeout):
// "Request to <host> timed out: nothing sent or received for 60 s".
class RequestTimeoutError : public S3NetworkError {
public:
    RequestTimeoutError(const QString& host, std::chrono::milliseconds idle);
};

// A reply body read whole would pass bufferedReplyLimit: "Reply from <host> is larger than 16 MiB",
// or, for a compressed body Qt refused to expand, "Reply from <host> could not be decompressed
// within 16 MiB".
class ReplyTooLargeError : public SorviError {
public:
    using SorviError::SorviError;
};

// The request's cancel token fired.
class RequestCancelledError : public SorviError {
public:
    RequestCancelledError();
};

} // namespace tessary
