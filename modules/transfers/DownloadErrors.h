#pragma once

#include "storage/AppError.h"

#include <QString>
#include <exception>
#include <stdexcept>

namespace tessary {

// A download failure with the system's own text. Its text form is "Exception: " + message, the
// form in which stored transfers show it ("Error: Exception: Error status code: 500").
class DownloadError : public std::runtime_error {
public:
    explicit DownloadError(const QString& message)
        : std::runtime_error(("Exception: " + message).toStdString()), message_(message) {}
    const QString& message() const { return message_; }

private:
    QString message_;
};

// "Error status code: " + status.
class DownloadStatusError : public DownloadError {
public:
    explicit DownloadStatusError(int status)
        : DownloadError(QStringLiteral("Error status code: %1").arg(status)), status_(status) {}
    int status() const { return status_; }

private:
    int status_;
};

// The connection broke after the status line, while the body was arriving.
class DownloadConnectionClosedError : public std::runtime_error {
public:
    explicit DownloadConnectionClosedError(const QString& detail)
        : std::runtime_error(("Connection closed while receiving data: " + detail).toStdString()) {}
};

// A download stopped because its content passed the byte limit its caller set.
class DownloadTooLargeError : public DownloadError {
public:
    explicit DownloadTooLargeError(qint64 limit)
        : DownloadError(QStringLiteral("Content is larger than %1 bytes").arg(limit)), limit_(limit) {}
    qint64 limit() const { return limit_; }

private:
    qint64 limit_;
};

// An object key or name that would land outside the folder it is downloaded into.
class UnsafeLocalPathError : public std::runtime_error {
public:
    explicit UnsafeLocalPathError(const QString& message) : std::runtime_error(message.toStdString()) {}
};

// The text of an error as stored and logged, its secrets masked (platform/SecretMask.h).
QString downloadErrorText(const std::exception_ptr& error);

// The request was aborted through its cancel token.
bool isDownloadCancellation(const std::exception_ptr& error);

// The AppError a failed download ends with, first match wins: a connection closed while the body
// arrived ("Download connection closed"), a cancellation ("Download cancelled", isCancel), a 403
// ("Forbidden 403", status 403), else "Error: " + text.
AppError mapDownloadError(const std::exception_ptr& error);

} // namespace tessary
