/*
 * Parses the head of an HTTP/1.x request strictly and answers questions about it. The parser
 * checks every line before storing anything from it and gives up on the first malformed one, so a
 * returned head has a token as method and as each field name. The connection questions go through
 * header(), which merges repeated fields, so a value split over several lines is seen whole.
 */
#include "browser/proxy/HttpRequestHead.h"

#include <algorithm>

namespace tessary {

namespace {

// RFC 9110 token characters: what a method and a field name are made of.
bool isToken(QByteArrayView text)
{
    static constexpr QByteArrayView extra("!#$%&'*+-.^_`|~");
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || extra.contains(c);
    });
}

bool hasControlCharacters(QByteArrayView text)
{
    // Where char is signed, bytes from 0x80 up are negative; the test for c >= 0 keeps them from
    // counting as control characters.
    return std::any_of(text.begin(), text.end(), [](char c) { return (c >= 0 && c < 0x20 && c != '\t') || c == 0x7f; });
}

bool listsToken(QByteArrayView list, QByteArrayView token)
{
    // Items are trimmed and compared whole: "keep-alive, Close" lists "close", while "closed" does
    // not.
    const QList<QByteArray> items = list.toByteArray().split(',');
    return std::any_of(items.begin(), items.end(),
                       [token](const QByteArray& item) { return item.trimmed().compare(token, Qt::CaseInsensitive) == 0; });
}

} // namespace

std::optional<QByteArray> HttpRequestHead::header(QByteArrayView name) const
{
    std::optional<QByteArray> value;
    for (const auto& [field, fieldValue] : headers) {
        if (field.compare(name, Qt::CaseInsensitive) != 0)
            continue;
        value = value ? *value + ", " + fieldValue : fieldValue;
    }
    return value;
}

QByteArray HttpRequestHead::path() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? target : target.first(mark);
}

QByteArray HttpRequestHead::query() const
{
    const qsizetype mark = target.indexOf('?');
    return mark < 0 ? QByteArray() : target.sliced(mark + 1);
}

bool HttpRequestHead::keepsConnection() const
{
    return version == "1.1" && !listsToken(header("connection").value_or(QByteArray()), "close");
}

bool HttpRequestHead::announcesBody() const
{
    // The length is compared as text and a missing one reads as "0", so anything but exactly "0"
    // counts as a body, even an unreadable value.
    return header("transfer-encoding").has_value() || header("content-length").value_or("0").trimmed() != "0";
}

std::optional<HttpRequestHead> parseHttpRequestHead(QByteArrayView head)
{
    const QList<QByteArray> lines = head.toByteArray().split('\n');
    HttpRequestHead request;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        // Only the last line may lack its CR, because the caller cuts the head off before the
        // final CRLF pair. A bare LF anywhere else is refused.
        if (!lines[i].endsWith('\r') && i + 1 < lines.size())
            return std::nullopt;
        const QByteArray line = lines[i].endsWith('\r') ? lines[i].chopped(1) : lines[i];
        // A CR left inside the line is caught here as a control character.
        if (hasControlCharacters(line))
            return std::nullopt;
        if (i == 0) {
            // Splitting at every single space means a doubled one yields an extra, empty part and
            // the request is refused.
            const QList<QByteArray> parts = line.split(' ');
            if (parts.size() != 3 || !isToken(parts[0]) || parts[1].isEmpty()
                || (parts[2] != "HTTP/1.1" && parts[2] != "HTTP/1.0"))
                return std::nullopt;
            request.method = parts[0];
            request.target = parts[1];
            request.version = parts[2].sliced(5);
            continue;
        }
        const qsizetype colon = line.indexOf(':');
        // A folded line begins with a blank, so its would-be name is no token; a line without a
        // colon, or starting with one, fails as well.
        if (colon <= 0 || !isToken(line.first(colon)))
            return std::nullopt;
        request.headers.append({line.first(colon), line.sliced(colon + 1).trimmed()});
    }
    if (request.method.isEmpty())
        return std::nullopt;
    return request;
}

} // namespace tessary
