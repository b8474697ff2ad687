// The text preview's form of a file: what may be edited, and that an unchanged text saves as the
// bytes it was loaded from.
#include "browser/preview/PreviewText.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

TEST(PreviewText, EditsOnlyWhatSavesBackAsItWasLoaded)
{
    struct Case {
        const char* name;
        // Built from a plain literal, a byte array ends at the first zero byte. The binary case
        // therefore passes its length of 7 explicitly.
        QByteArray bytes;
        bool editable;
        // A null string means that the shown text is not checked, as for the truncated and binary
        // cases.
        QString shown;
    };
    // A text is editable if one line end and one optional mark can restore its bytes. In
    // "one\ntwo\r\n" the ends differ, and a single remembered style could not reproduce both.
    const Case cases[] = {
        {"plain", "one\ntwo\n", true, QStringLiteral("one\ntwo\n")},
        {"empty", "", true, QString()},
        {"no line end", "one", true, QStringLiteral("one")},
        {"CRLF", "one\r\ntwo\r\n", true, QStringLiteral("one\ntwo\n")},
        {"BOM", "\xEF\xBB\xBFone\n", true, QStringLiteral("one\n")},
        {"BOM and CRLF", "\xEF\xBB\xBFone\r\ntwo", true, QStringLiteral("one\ntwo")},
        {"a second BOM is content", "\xEF\xBB\xBF\xEF\xBB\xBFx", true, QStringLiteral("\uFEFFx")},
        {"non-ASCII", "gr\xC3\xBC\xC3\x9F \xE2\x82\xAC \xF0\x9F\x98\x80\n", true, QStringLiteral("grüß € 😀\n")},
        // A replacement character written into a valid file is content, not damage.
        {"valid U+FFFD", "a\xEF\xBF\xBD" "b", true, QStringLiteral("a\uFFFDb")},
        {"malformed", "a\xC3(b", false, QStringLiteral("a\uFFFD(b")},
        {"truncated sequence at the end", "ab\xE2\x82", false, {}},
        {"binary", QByteArray("\x00\x01\xFF\xFE\x80zz", 7), false, {}},
        {"lone CR", "one\rtwo\r", false, QStringLiteral("one\rtwo\r")},
        {"CR and CRLF", "one\rtwo\r\n", false, QStringLiteral("one\rtwo\r\n")},
        {"mixed LF and CRLF", "one\ntwo\r\n", false, QStringLiteral("one\ntwo\r\n")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const PreviewText text = decodePreviewText(c.bytes);
        EXPECT_EQ(text.editable, c.editable);
        // The empty file also has a null expected text, but there it is a real expectation, so
        // empty input is let through to the comparison.
        if (!c.shown.isNull() || c.bytes.isEmpty()) {
            EXPECT_EQ(text.text, c.shown);
        }
        if (text.editable) {
            EXPECT_EQ(encodePreviewText(text.text, text), c.bytes);
        }
    }
}

TEST(PreviewText, AnEditedTextKeepsTheLoadedLineEndsAndMark)
{
    // Decoding shows plain line feeds and no mark. Both are remembered in the result, which is why
    // encoding takes it alongside the edited text.
    const PreviewText text = decodePreviewText("\xEF\xBB\xBFone\r\ntwo\r\n");
    // The inserted line gets CRLF like its neighbours, although the edited text holds only a line
    // feed.
    EXPECT_EQ(encodePreviewText(QStringLiteral("one\nnew\ntwo\n"), text), QByteArray("\xEF\xBB\xBFone\r\nnew\r\ntwo\r\n"));
    const PreviewText plain = decodePreviewText("one\n");
    EXPECT_EQ(encodePreviewText(QStringLiteral("ü\n"), plain), QByteArray("\xC3\xBC\n"));
}

} // namespace
