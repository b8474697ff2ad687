#include "storage/S3XmlReader.h"

#include "storage/RequestLimits.h"

#include <QStringConverter>
#include <QStringDecoder>
#include <algorithm>

namespace tessary {

namespace {

// S3 replies nest four or five levels; anything far deeper is not a reply of ours.
constexpr int maxDepth = 32;

// Checked a slice at a time, so that the check holds no decoded copy of the body. A slice ends
// before a character's continuation bytes, never inside the character.
bool isUtf8(QByteArrayView body)
{
    constexpr qsizetype slice = 64 * 1024;
    for (qsizetype at = 0; at < body.size();) {
        qsizetype end = std::min(at + slice, body.size());
        for (int back = 0; back < 3 && end < body.size() && (uchar(body[end]) & 0xC0) == 0x80; ++back)
            --end;
        QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
        const QString decoded = decoder.decode(body.sliced(at, end - at));
        if (decoder.hasError())
            return false;
        at = end;
    }
    // UTF-16 and UTF-32 text of plain ASCII is also valid UTF-8; the reader would decode it as what
    // its first bytes announce.
    const std::optional<QStringConverter::Encoding> announced =
        QStringConverter::encodingForData(body.first(std::min<qsizetype>(body.size(), 4)), u'<');
    return !announced || *announced == QStringConverter::Utf8;
}

} // namespace

S3XmlError::S3XmlError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

S3XmlReader::S3XmlReader(const QByteArray& body)
{
    // The request layer reads no more than this; the parser holds its own input to the same bound.
    if (body.size() > bufferedReplyLimit)
        throw S3XmlError("Reply XML is larger than " + bufferedReplyLimitText());
    if (!isUtf8(body))
        throw S3XmlError(QStringLiteral("Reply body is not valid UTF-8"));
    // Read from a device, the text is decoded a buffer at a time, never whole.
    device_.setData(body);
    device_.open(QIODevice::ReadOnly);
    reader_.setDevice(&device_);
}

QXmlStreamReader::TokenType S3XmlReader::next()
{
    const QXmlStreamReader::TokenType token = reader_.readNext();
    switch (token) {
    case QXmlStreamReader::Invalid:
        fail();
    case QXmlStreamReader::DTD:
        throw S3XmlError(QStringLiteral("Reply XML carries a document type declaration"));
    case QXmlStreamReader::StartDocument:
        if (!reader_.documentEncoding().isEmpty() && reader_.documentEncoding().compare(u"UTF-8", Qt::CaseInsensitive) != 0)
            throw S3XmlError(QStringLiteral("Reply body is not valid UTF-8: it declares ") + reader_.documentEncoding().toString());
        break;
    case QXmlStreamReader::StartElement:
        if (++depth_ > maxDepth)
            throw S3XmlError(QStringLiteral("Reply XML is nested too deeply"));
        break;
    case QXmlStreamReader::EndElement:
        --depth_;
        break;
    default:
        break;
    }
    return token;
}

void S3XmlReader::fail() const
{
    throw S3XmlError(QStringLiteral("Malformed reply XML at line %1, column %2: %3")
                         .arg(reader_.lineNumber())
                         .arg(reader_.columnNumber())
                         .arg(reader_.errorString()));
}

QString S3XmlReader::readRoot()
{
    while (!reader_.atEnd()) {
        if (next() == QXmlStreamReader::StartElement)
            return name();
    }
    throw S3XmlError(QStringLiteral("Reply XML has no root element"));
}

bool S3XmlReader::readNextChild()
{
    const int parent = depth_;
    while (true) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndElement && depth_ < parent)
            return false;
    }
}

QString S3XmlReader::readText()
{
    const int own = depth_;
    QString text;
    while (true) {
        const QXmlStreamReader::TokenType token = next();
        if (token == QXmlStreamReader::Characters && depth_ == own)
            text += reader_.text();
        else if (token == QXmlStreamReader::EndElement && depth_ < own)
            return text;
    }
}

void S3XmlReader::skip()
{
    const int own = depth_;
    while (!(next() == QXmlStreamReader::EndElement && depth_ < own)) {
    }
}

void S3XmlReader::finish()
{
    while (!reader_.atEnd())
        next();
}

S3XmlRecord S3XmlRecord::read(S3XmlReader& xml, QString name, const QList<QLatin1String>& wanted,
                              const OtherChild& onOther)
{
    S3XmlRecord record;
    record.name_ = std::move(name);
    while (xml.readNextChild()) {
        const QString child = xml.name();
        const auto field = std::find(wanted.begin(), wanted.end(), child);
        if (field != wanted.end() && !record.optionalText(*field))
            record.fields_.append({*field, xml.readText()});
        else if (!onOther || !onOther(child, xml))
            xml.skip();
    }
    return record;
}

std::optional<QString> S3XmlRecord::optionalText(QLatin1String field) const
{
    for (const auto& [name, text] : fields_) {
        if (name == field)
            return text;
    }
    return std::nullopt;
}

QString S3XmlRecord::requiredText(QLatin1String field) const
{
    if (std::optional<QString> text = optionalText(field))
        return *text;
    throw S3XmlError(QStringLiteral("Missing element %1 in %2").arg(field, name_));
}

qint64 S3XmlRecord::requiredInteger(QLatin1String field) const
{
    bool ok = false;
    const qint64 number = requiredText(field).toLongLong(&ok, 10);
    if (!ok)
        throw S3XmlError(QStringLiteral("Element %1 in %2 is not an integer").arg(field, name_));
    return number;
}

QDateTime S3XmlRecord::requiredDate(QLatin1String field) const
{
    const QString value = requiredText(field);
    try {
        return parseS3Date(value);
    } catch (const S3XmlError&) {
        throw S3XmlError(QStringLiteral("Element %1 in %2 is not a date").arg(field, name_));
    }
}

QDateTime parseS3Date(const QString& text)
{
    QDateTime date = QDateTime::fromString(text.trimmed(), Qt::ISODateWithMs);
    if (!date.isValid())
        throw S3XmlError(QStringLiteral("Not an ISO 8601 date"));
    // A date without an offset is S3's UTC, not the local time of this machine.
    if (date.timeSpec() == Qt::LocalTime)
        date.setTimeSpec(Qt::UTC);
    return date.toUTC();
}

} // namespace tessary
