#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QXmlStreamReader>
#include <functional>
#include <optional>
#include <stdexcept>

namespace tessary {

// A reply body that is not the XML we expect: not UTF-8, not well-formed, or missing an element
// or value the model needs. The message names what was wrong, never the whole body.
class S3XmlError : public std::runtime_error {
public:
    explicit S3XmlError(const QString& message);
};

// Reads an S3 reply body element by element, straight into the models of the reply: nothing of
// the document is kept but what a model takes, so a reply of countless tiny elements costs no more
// memory than its bytes. Every step throws S3XmlError on a body past bufferedReplyLimit, a body
// that is not UTF-8, malformed XML, a document type declaration (S3 never sends one; refusing it
// keeps entity tricks out) or nesting deeper than any S3 reply.
class S3XmlReader {
public:
    explicit S3XmlReader(const QByteArray& body);
    S3XmlReader(const S3XmlReader&) = delete;
    S3XmlReader& operator=(const S3XmlReader&) = delete;

    // Reads up to the root element and returns its name; the root is then the element being read.
    QString readRoot();
    // Moves to the next child element of the element being read (false once that one ends); the
    // child must then be read with readText, skip or a record before the next call.
    bool readNextChild();
    // The local name of the child just reached.
    QString name() const { return reader_.name().toString(); }
    // The child's own text (that of its child elements left out); the child is read.
    QString readText();
    // Passes over the child and everything inside it.
    void skip();
    // Reads the rest of the body, which must be well-formed to its end.
    void finish();

private:
    QXmlStreamReader::TokenType next();
    [[noreturn]] void fail() const;

    QBuffer device_;
    QXmlStreamReader reader_;
    int depth_ = 0;
};

// The fields one model takes from an element: the own text of the first child of each wanted
// name. Other children are passed over unread, or handed to `onOther` (which returns whether it
// read the child), so a record never holds more than its fields.
class S3XmlRecord {
public:
    using OtherChild = std::function<bool(const QString& name, S3XmlReader& xml)>;

    // Reads the element being read, or the child just reached, to its end.
    static S3XmlRecord read(S3XmlReader& xml, QString name, const QList<QLatin1String>& wanted,
                            const OtherChild& onOther = {});

    const QString& name() const { return name_; }
    // "Required" readers throw S3XmlError naming the field when it is missing or does not parse.
    std::optional<QString> optionalText(QLatin1String field) const;
    QString requiredText(QLatin1String field) const;
    qint64 requiredInteger(QLatin1String field) const;
    QDateTime requiredDate(QLatin1String field) const;

private:
    QString name_;
    QList<std::pair<QLatin1String, QString>> fields_;
};

// An ISO 8601 date-time as S3 writes it ("2024-03-05T14:05:01.000Z"), in UTC.
QDateTime parseS3Date(const QString& text);

} // namespace tessary
