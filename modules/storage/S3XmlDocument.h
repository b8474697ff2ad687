#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <optional>
#include <stdexcept>

namespace tessary {

// A reply body that is not the XML we expect: not UTF-8, not well-formed, or missing an element
// or value the model needs. The message names what was wrong, never the whole body.
class S3XmlError : public std::runtime_error {
public:
    explicit S3XmlError(const QString& message);
};

// One element of an S3 reply: its local name, its own text (not that of its children) and its
// child elements in document order. Replies are small, so the whole tree is held in memory.
class S3XmlElement {
public:
    QString name;
    QString text;
    QList<S3XmlElement> children;

    // Direct children.
    const S3XmlElement* child(const QString& childName) const;
    QList<const S3XmlElement*> childrenNamed(const QString& childName) const;
    // Every descendant (children, their children, ...) in document order.
    QList<const S3XmlElement*> descendantsNamed(const QString& descendantName) const;
    const S3XmlElement* firstDescendant(const QString& descendantName) const;

    // Field readers over direct children. "Required" readers throw S3XmlError naming the
    // element when it is missing or its text does not parse.
    std::optional<QString> optionalText(const QString& childName) const;
    QString requiredText(const QString& childName) const;
    qint64 requiredInteger(const QString& childName) const;
    std::optional<qint64> optionalInteger(const QString& childName) const;
    QDateTime requiredDate(const QString& childName) const;
    const S3XmlElement& requiredChild(const QString& childName) const;
};

// Parses a reply body as UTF-8 XML and returns its root element. Throws S3XmlError on a body past
// bufferedReplyLimit, malformed UTF-8, malformed XML, a document type declaration (S3 never sends
// one; refusing it keeps entity tricks out) or nesting deeper than any S3 reply.
S3XmlElement parseS3Xml(const QByteArray& body);

// An ISO 8601 date-time as S3 writes it ("2024-03-05T14:05:01.000Z"), in UTC.
QDateTime parseS3Date(const QString& text);

} // namespace tessary
