#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QPair>
#include <optional>

namespace tessary {

// The request line and header fields of one HTTP/1.x request, as the streaming proxy reads them.
struct HttpRequestHead {
    QByteArray method;
    QByteArray target;  // as sent: path and query
    QByteArray version; // "1.0" or "1.1"
    QList<QPair<QByteArray, QByteArray>> headers; // names as sent, values without surrounding blanks

    // The value of a field, names compared without regard to case; a repeated field's values
    // joined with ", ". Nullopt when absent.
    std::optional<QByteArray> header(QByteArrayView name) const;
    QByteArray path() const;  // the target before "?"
    QByteArray query() const; // the target after "?", empty without one
    // HTTP/1.1 without "Connection: close"; HTTP/1.0 never (we do not speak its keep-alive).
    bool keepsConnection() const;
    // A body follows the head (content-length above 0, or any transfer-encoding).
    bool announcesBody() const;
};

// Parses a head without its final empty line: a request line "METHOD target HTTP/1.x" and
// "name: value" fields separated by CRLF. Nullopt when malformed (folded lines, names with
// blanks, another protocol).
std::optional<HttpRequestHead> parseHttpRequestHead(QByteArrayView head);

} // namespace tessary
