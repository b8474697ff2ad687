#pragma once

#include <QString>
#include <stdexcept>

namespace tessary {

// The account service client's own error: the service refused a request and said why (a reply
// {"message": ...}), or the client refused it itself (nobody is signed in). The message is meant
// for the user and is shown as it is. status is the HTTP status, 0 when nothing was sent.
class AccountServiceError : public std::runtime_error {
public:
    AccountServiceError(const QString& message, int status)
        : std::runtime_error(message.toStdString()), message_(message), status_(status)
    {
    }
    const QString& message() const { return message_; }
    int status() const { return status_; }

private:
    QString message_;
    int status_;
};

// A reply of the account or hosted-storage service that cannot be read: not JSON, or a status
// the protocol does not have. The text names the service and the status, never the body.
class AccountReplyError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An operation whose service address or key is not configured, or is configured wrongly. The
// text names the setting, never its value; nothing was sent.
class ServiceConfigurationError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace tessary
