#include "browser/preview/PreviewText.h"

#include <QStringDecoder>

namespace tessary {

namespace {

const QByteArray utf8ByteOrderMark("\xEF\xBB\xBF");

struct LineEnds {
    qsizetype lf = 0;   // "\n" alone
    qsizetype crlf = 0; // "\r\n"
    qsizetype cr = 0;   // "\r" alone
};

LineEnds countLineEnds(const QString& text)
{
    LineEnds ends;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i] == u'\r') {
            if (i + 1 < text.size() && text[i + 1] == u'\n') {
                ++ends.crlf;
                ++i;
            } else {
                ++ends.cr;
            }
        } else if (text[i] == u'\n') {
            ++ends.lf;
        }
    }
    return ends;
}

} // namespace

PreviewText decodePreviewText(const QByteArray& bytes)
{
    PreviewText result;
    result.byteOrderMark = bytes.startsWith(utf8ByteOrderMark);
    const QByteArrayView body = QByteArrayView(bytes).sliced(result.byteOrderMark ? utf8ByteOrderMark.size() : 0);
    // The mark was taken off above; a second one is content and stays. Stateless: the whole file
    // is here, so a sequence cut off at its end is malformed, not kept back for more input.
    QStringDecoder decoder(QStringConverter::Utf8,
                           QStringConverter::Flag::ConvertInitialBom | QStringConverter::Flag::Stateless);
    QString text = decoder.decode(body);
    // hasError() rather than a search for U+FFFD, which a valid file may hold.
    const bool malformed = decoder.hasError();
    const LineEnds ends = countLineEnds(text);
    const bool oneStyle = ends.cr == 0 && (ends.lf == 0 || ends.crlf == 0);
    result.editable = !malformed && oneStyle;
    if (ends.crlf > 0 && ends.lf == 0 && ends.cr == 0) {
        result.lineEnding = PreviewText::LineEnding::crlf;
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    }
    result.text = std::move(text);
    return result;
}

QByteArray encodePreviewText(const QString& text, const PreviewText& form)
{
    QString out = text;
    if (form.lineEnding == PreviewText::LineEnding::crlf)
        out.replace(QStringLiteral("\n"), QStringLiteral("\r\n"));
    return (form.byteOrderMark ? utf8ByteOrderMark : QByteArray()) + out.toUtf8();
}

} // namespace tessary
