/*
 * Builds the texts and stored details of the S3 client's exceptions. Each constructor turns its
 * arguments into one message and passes it down to SorviError, which keeps it together with a
 * prefixed UTF-8 copy for what(). A caller can thus catch the base for the text, or a derived type
 * for the kind of failure.
 */
#include "storage/SorviError.h"

namespace tessary {

// message_ is declared before text_ and so is initialised first; text_ has to read the member,
// because the parameter has been moved from by then. Keeping the bytes lets what() return a
// pointer that stays valid as long as the exception.
SorviError::SorviError(QString message)
    : message_(std::move(message)), text_(("SorviError: " + message_).toUtf8())
{
}

namespace {

QString orNull(const std::optional<QString>& value)
{
    return value ? *value : QStringLiteral("null");
}

} // namespace

QString Error::toString() const
{
    // resource and requestId are left out of the text, though operator== does compare them.
    return "Error{code: " + orNull(code) + ", key: " + orNull(key) + ", message: " + orNull(message)
        + ", versionId: " + orNull(versionId) + "}";
}

S3ResponseError::S3ResponseError(QString message, int status, std::optional<Error> error)
    : SorviError(std::move(message)), status_(status), error_(std::move(error))
{
}

InvalidPortError::InvalidPortError(qint64 port)
    : SorviError("Invalid port number [" + QString::number(port) + "]")
{
}

InvalidEndpointError::InvalidEndpointError(const QString& endpoint)
    : SorviError("Invalid endpoint [" + endpoint + "]")
{
}

InvalidBucketNameError::InvalidBucketNameError(const QString& name)
    : SorviError("Invalid bucket name: " + name)
{
}

InvalidObjectNameError::InvalidObjectNameError(const QString& name)
    : SorviError("Invalid object name: " + name)
{
}

InvalidPrefixError::InvalidPrefixError(const QString& prefix)
    : SorviError("Invalid prefix: " + prefix)
{
}

InvalidExpireValueError::InvalidExpireValueError(qint64 value)
    : SorviError("invalid expire time value: " + QString::number(value))
{
}

RemoveObjectsLimitError::RemoveObjectsLimitError()
    : SorviError(QStringLiteral("removeObjects maximum 1000 objects limit exceeded"))
{
}

namespace {

QString durationText(std::chrono::milliseconds duration)
{
    // Whole seconds read as seconds, the rest as milliseconds: 60000 gives "60 s", 1500 gives
    // "1500 ms".
    if (duration.count() % 1000 == 0)
        return QString::number(duration.count() / 1000) + QStringLiteral(" s");
    return QString::number(duration.count()) + QStringLiteral(" ms");
}

} // namespace

// Only the text is passed on, so networkError() stays UnknownNetworkError.
RequestTimeoutError::RequestTimeoutError(const QString& host, std::chrono::milliseconds idle)
    : S3NetworkError("Request to " + host + " timed out: nothing sent or received for " + durationText(idle))
{
}

RequestCancelledError::RequestCancelledError()
    : SorviError(QStringLiteral("Request cancelled"))
{
}

} // namespace tessary
