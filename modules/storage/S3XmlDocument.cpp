/*
 * Turns the body of an S3 reply into a tree of elements and reads typed fields out of it.
 * parseS3Xml checks size and encoding first, then builds the tree with a stack of open elements.
 * The required readers all reach their element through requiredChild, so a missing one gives the
 * same error, naming the child and its parent. Lookups that return pointers point into the tree,
 * which must outlive them and keep its child lists unchanged.
 */
#include "storage/S3XmlDocument.h"

#include "storage/RequestLimits.h"

#include <QStringDecoder>
#include <QXmlStreamReader>

namespace tessary {

namespace {

// S3 replies nest four or five levels; anything far deeper is not a reply of ours.
constexpr int maxDepth = 32;

} // namespace

S3XmlError::S3XmlError(const QString& message)
    : std::runtime_error(message.toStdString())
{
}

// When a name repeats, the first child in document order wins; null when none matches.
const S3XmlElement* S3XmlElement::child(const QString& childName) const
{
    for (const S3XmlElement& element : children) {
        if (element.name == childName)
            return &element;
    }
    return nullptr;
}

QList<const S3XmlElement*> S3XmlElement::childrenNamed(const QString& childName) const
{
    QList<const S3XmlElement*> found;
    for (const S3XmlElement& element : children) {
        if (element.name == childName)
            found.append(&element);
    }
    return found;
}

// Adds a match before searching inside it, which keeps document order and also finds matches
// nested within matches.
QList<const S3XmlElement*> S3XmlElement::descendantsNamed(const QString& descendantName) const
{
    QList<const S3XmlElement*> found;
    for (const S3XmlElement& element : children) {
        if (element.name == descendantName)
            found.append(&element);
        found.append(element.descendantsNamed(descendantName));
    }
    return found;
}

// Depth first, so a nested match beats a shallower one that comes later: with children X (holding
// Key) and then Key, the Key inside X is returned.
const S3XmlElement* S3XmlElement::firstDescendant(const QString& descendantName) const
{
    for (const S3XmlElement& element : children) {
        if (element.name == descendantName)
            return &element;
        if (const S3XmlElement* inner = element.firstDescendant(descendantName))
            return inner;
    }
    return nullptr;
}

// An element that is present but empty gives an empty string; nullopt means the element is absent.
std::optional<QString> S3XmlElement::optionalText(const QString& childName) const
{
    if (const S3XmlElement* element = child(childName))
        return element->text;
    return std::nullopt;
}

const S3XmlElement& S3XmlElement::requiredChild(const QString& childName) const
{
    if (const S3XmlElement* element = child(childName))
        return *element;
    throw S3XmlError(QStringLiteral("Missing element %1 in %2").arg(childName, name));
}

QString S3XmlElement::requiredText(const QString& childName) const
{
    return requiredChild(childName).text;
}

qint64 S3XmlElement::requiredInteger(const QString& childName) const
{
    const QString value = requiredText(childName);
    bool ok = false;
    // Empty text, "12.5" and numbers beyond 64 bits all leave ok false.
    const qint64 number = value.toLongLong(&ok, 10);
    if (!ok)
        throw S3XmlError(QStringLiteral("Element %1 in %2 is not an integer").arg(childName, name));
    return number;
}

// Absence is accepted here, but an element that is present with bad text still throws.
std::optional<qint64> S3XmlElement::optionalInteger(const QString& childName) const
{
    if (!child(childName))
        return std::nullopt;
    return requiredInteger(childName);
}

QDateTime S3XmlElement::requiredDate(const QString& childName) const
{
    const QString value = requiredText(childName);
    try {
        return parseS3Date(value);
    } catch (const S3XmlError&) {
        // parseS3Date knows only the text, so its error is replaced by one that names the element.
        throw S3XmlError(QStringLiteral("Element %1 in %2 is not a date").arg(childName, name));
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
    // "14:05:01+02:00" becomes 12:05:01 UTC, while a time without an offset keeps its digits,
    // relabelled as UTC above.
    return date.toUTC();
}

S3XmlElement parseS3Xml(const QByteArray& body)
{
    // The request layer reads no more than this; the tree takes several times the text's size,
    // so the parser holds its own input to the same bound.
    if (body.size() > bufferedReplyLimit)
        throw S3XmlError("Reply XML is larger than " + bufferedReplyLimitText());
    // Stateless makes a character cut off at the end of the body an error instead of input held
    // back for a next call.
    QStringDecoder decoder(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString decoded = decoder.decode(body);
    if (decoder.hasError())
        throw S3XmlError(QStringLiteral("Reply body is not valid UTF-8"));

    QXmlStreamReader reader(decoded);
    // The innermost open element is last. For A holding B, the list grows to A, B; the end of B
    // moves it into A's children, and the end of A empties the list and sets root.
    QList<S3XmlElement> open;
    std::optional<S3XmlElement> root;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            throw S3XmlError(QStringLiteral("Reply XML carries a document type declaration"));
        case QXmlStreamReader::StartElement:
            // Tested before the append, so 32 open elements pass and a 33rd throws.
            if (open.size() >= maxDepth)
                throw S3XmlError(QStringLiteral("Reply XML is nested too deeply"));
            open.append(S3XmlElement{reader.name().toString(), {}, {}});
            break;
        // One element's text may arrive in several pieces, split by child elements for example,
        // hence the append. Whitespace between children also lands in the parent's text.
        case QXmlStreamReader::Characters:
            if (!open.isEmpty())
                open.last().text += reader.text();
            break;
        case QXmlStreamReader::EndElement: {
            S3XmlElement done = open.takeLast();
            if (open.isEmpty())
                root = std::move(done);
            else
                open.last().children.append(std::move(done));
            break;
        }
        default:
            break;
        }
    }
    // A syntax error also ends the loop, so it must be checked here, even when root is already
    // set: content after the root can still be malformed.
    if (reader.hasError())
        throw S3XmlError(QStringLiteral("Malformed reply XML at line %1, column %2: %3")
                             .arg(reader.lineNumber())
                             .arg(reader.columnNumber())
                             .arg(reader.errorString()));
    if (!root)
        throw S3XmlError(QStringLiteral("Reply XML has no root element"));
    return std::move(*root);
}

} // namespace tessary
