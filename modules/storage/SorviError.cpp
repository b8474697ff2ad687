#include "storage/SorviError.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace tessary {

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
    return "Error{code: " + orNull(code) + ", key: " + orNull(key) + ", message: " + orNull(message)
        + ", versionId: " + orNull(versionId) + "}";
}

Error parseErrorDocument(const QByteArray& body)
{
    // Decoding first rejects malformed UTF-8 before the XML reader sees it.
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder.decode(body);
    if (decoder.hasError())
        throw SorviError(QStringLiteral("S3 error reply is not valid UTF-8"));

    Error error;
    QXmlStreamReader reader(text);
    int depth = 0;
    while (!reader.atEnd()) {
        const auto token = reader.readNext();
        if (token == QXmlStreamReader::DTD)
            throw SorviError(QStringLiteral("S3 error reply carries a document type declaration"));
        if (token == QXmlStreamReader::StartElement) {
            ++depth;
            if (depth != 2)
                continue;
            const QStringView name = reader.name();
            const QString value = reader.readElementText(QXmlStreamReader::IncludeChildElements);
            --depth; // readElementText consumed the end element
            if (name == u"Code")
                error.code = value;
            else if (name == u"Key")
                error.key = value;
            else if (name == u"Message")
                error.message = value;
            else if (name == u"VersionId")
                error.versionId = value;
            else if (name == u"Resource")
                error.resource = value;
            else if (name == u"RequestId")
                error.requestId = value;
        } else if (token == QXmlStreamReader::EndElement) {
            --depth;
        }
    }
    if (reader.hasError())
        throw SorviError("S3 error reply is not well-formed XML: " + reader.errorString() + " (line "
                         + QString::number(reader.lineNumber()) + ")");
    return error;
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
    if (duration.count() % 1000 == 0)
        return QString::number(duration.count() / 1000) + QStringLiteral(" s");
    return QString::number(duration.count()) + QStringLiteral(" ms");
}

} // namespace

RequestTimeoutError::RequestTimeoutError(const QString& host, std::chrono::milliseconds idle)
    : S3NetworkError("Request to " + host + " timed out: nothing sent or received for " + durationText(idle))
{
}

RequestCancelledError::RequestCancelledError()
    : SorviError(QStringLiteral("Request cancelled"))
{
}

} // namespace tessary
