/*
 * Writes the storage models as text of two kinds: one-line descriptions for people to read, and
 * the XML that goes into request bodies. The descriptions share the text overloads and listText
 * and insert values unescaped, so they are not meant to be parsed back. Strings placed in XML pass
 * through escaped first.
 */
#include "storage/S3XmlModels.h"

#include <QHash>

namespace tessary {

namespace {

// An absent value and the literal text "null" look the same in the result.
QString text(const std::optional<QString>& value)
{
    return value.value_or(QStringLiteral("null"));
}

// Gives the form "2024-03-05T14:05:01.000Z"; an invalid date gives an empty string.
QString text(const QDateTime& date)
{
    return date.toUTC().toString(Qt::ISODateWithMs);
}

QString text(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

QString text(const std::optional<ObjectOwner>& owner)
{
    return owner ? owner->toString() : QStringLiteral("null");
}

// T needs a toString of its own. An empty list gives "[]".
template<typename T>
QString listText(const QList<T>& items)
{
    QStringList parts;
    for (const T& item : items)
        parts.append(item.toString());
    return QLatin1Char('[') + parts.join(QStringLiteral(", ")) + QLatin1Char(']');
}

// Text content escaped for XML. A carriage return is written as a character reference: a raw
// one reaches the server's parser as a line feed and would name another key.
QString escaped(const QString& value)
{
    // The carriage return is replaced last; done first, the ampersand of its reference would
    // itself be escaped.
    return value.toHtmlEscaped().replace(QLatin1Char('\r'), QLatin1String("&#13;"));
}

} // namespace

QString ObjectOwner::toString() const
{
    return QStringLiteral("ObjectOwner{displayName: %1, id: %2}").arg(text(displayName), text(id));
}

QString Object::toString() const
{
    // One arg call with all the values fills the places in a single pass, so a key that contains
    // "%1" is left as it is. Chained calls would substitute into it. This form takes strings,
    // hence QString::number.
    return QStringLiteral("Object{eTag: %1, key: %2, lastModified: %3, owner: %4, size: %5, storageClass: %6}")
        .arg(text(eTag), text(key), text(lastModified), text(owner), QString::number(size), text(storageClass));
}

QString ObjectVersion::toString() const
{
    return QStringLiteral("ObjectVersion{eTag: %1, isLatest: %2, key: %3, lastModified: %4, owner: %5, "
                          "size: %6, storageClass: %7, versionId: %8}")
        .arg(eTag, text(isLatest), key, text(lastModified), text(owner), QString::number(size), storageClass,
             versionId);
}

QString DeleteMarkerEntry::toString() const
{
    return QStringLiteral("DeleteMarkerEntry{isLatest: %1, key: %2, lastModified: %3, owner: %4, versionId: %5}")
        .arg(text(isLatest), key, text(lastModified), text(owner), versionId);
}

QString Bucket::toString() const
{
    return QStringLiteral("Bucket{creationDate: %1, name: %2}").arg(text(creationDate), name);
}

QString ListObjectsResult::toString() const
{
    return QStringLiteral("ListObjectsResult{objects: %1, prefixes: [%2]}")
        .arg(listText(objects), prefixes.join(QStringLiteral(", ")));
}

QString ListObjectVersionsResult::toString() const
{
    return QStringLiteral("ListObjectVersionsResult{versions: %1, deleteMarkers: %2}")
        .arg(listText(versions), listText(deleteMarkers));
}

QString CompletedPart::toXml() const
{
    return QStringLiteral("<Part><ETag>%1</ETag><PartNumber>%2</PartNumber></Part>")
        .arg(escaped(eTag), QString::number(partNumber));
}

// Covers the same two fields that operator== compares, so equal parts hash alike.
size_t qHash(const CompletedPart& part, size_t seed) noexcept
{
    return qHashMulti(seed, part.eTag, part.partNumber);
}

QByteArray DeleteObjectsRequest::toXml() const
{
    QString xml = QStringLiteral("<Delete>");
    for (const DeleteObjectEntry& entry : entries) {
        xml += QStringLiteral("<Object><Key>") + escaped(entry.key) + QStringLiteral("</Key>");
        // Presence decides, not content: an empty versionId still writes its element.
        if (entry.versionId)
            xml += QStringLiteral("<VersionId>") + escaped(*entry.versionId) + QStringLiteral("</VersionId>");
        xml += QStringLiteral("</Object>");
    }
    // The first test asks whether quiet was given, the second reads its value, so a given false is
    // written as FALSE and not left out.
    if (quiet)
        xml += *quiet ? QStringLiteral("<Quiet>TRUE</Quiet>") : QStringLiteral("<Quiet>FALSE</Quiet>");
    xml += QStringLiteral("</Delete>");
    return xml.toUtf8();
}

// Each end is handled on its own, so text with a quote at one end loses just that one. A lone
// quote character becomes empty text, as the second test then finds nothing.
QString unquoteEtag(const QString& text)
{
    QString result = text;
    if (result.startsWith(QLatin1Char('"')))
        result.remove(0, 1);
    if (result.endsWith(QLatin1Char('"')))
        result.chop(1);
    return result;
}

} // namespace tessary
