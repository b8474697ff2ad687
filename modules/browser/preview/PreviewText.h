#pragma once

#include <QByteArray>
#include <QString>

namespace tessary {

// A text file as the text preview shows and edits it. Qt's text views drop a leading byte order
// mark and turn "\r\n" into "\n", so the form it was loaded in is kept here and put back when the
// edited text is saved: an unchanged file saves as the bytes it was loaded from.
struct PreviewText {
    enum class LineEnding { lf, crlf };

    QString text;          // line ends as "\n", without the byte order mark
    bool byteOrderMark = false;
    LineEnding lineEnding = LineEnding::lf;
    // Saving writes the shown text over the object, so only a file that decoded without a
    // malformed sequence and uses one line-ending style ("\n" or "\r\n") may be edited: any other
    // would come back changed where the user changed nothing.
    bool editable = false;
};

// Decodes UTF-8 with malformed sequences replaced (U+FFFD), noting the form for saving.
PreviewText decodePreviewText(const QByteArray& bytes);

// The bytes of an edited text in the form the file was loaded in.
QByteArray encodePreviewText(const QString& text, const PreviewText& form);

} // namespace tessary
