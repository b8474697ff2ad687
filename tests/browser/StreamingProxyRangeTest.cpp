// The streaming proxy's arithmetic and its reading of request heads, as tables: plaintext ranges
// onto rclone's blocks (H = 32, B = 65536, E = 65552) and the plaintext answer once the
// object's size is known.
#include "browser/proxy/HttpRequestHead.h"
#include "browser/proxy/StreamingProxyErrors.h"
#include "browser/proxy/StreamingProxyRange.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Turns an absent value into "(none)", so an optional header can be compared with a table column
// where nullptr means absent, and a failed comparison prints readable text.
std::string text(const std::optional<QByteArray>& bytes)
{
    return bytes ? bytes->toStdString() : "(none)";
}

TEST(StreamingProxyRange, RangeHeadersMapOntoTheBlocksThatHoldThemAndTheAnswerIsInPlaintextTerms)
{
    struct Case {
        const char* range; // nullptr: no range header
        qint64 plainTotal;
        const char* upstreamRange; // nullptr: none, the whole object
        int status;
        qint64 length;
        const char* contentRange; // nullptr: none
        // Plaintext bytes to drop after decryption before the first byte of the answer. A start of
        // 70000 lies in block 1, which begins at plaintext 65536, so 70000 - 65536 = 4464 bytes
        // are dropped. When the whole object is fetched, the count runs from its beginning.
        qint64 skip;
    };
    // Block n occupies stored bytes 32 + n * 65552 up to 32 + (n + 1) * 65552 - 1. For
    // "bytes=100-196000" the end falls in block 196000 / 65536 = 2, so the request stops at 32 + 3
    // * 65552 - 1 = 196687. Rows on either side of 65536 pin the step from block 0 to block 1.
    const Case cases[] = {
        {nullptr, 200000, nullptr, 200, 200000, nullptr, 0},
        // To the end from the first block: the whole object, header included.
        {"bytes=0-", 200000, nullptr, 206, 200000, "bytes 0-199999/200000", 0},
        {"bytes=65535-", 200000, nullptr, 206, 134465, "bytes 65535-199999/200000", 65535},
        {"bytes=65536-", 200000, "bytes=65584-", 206, 134464, "bytes 65536-199999/200000", 0},
        {"bytes=0-1", 200000, "bytes=32-65583", 206, 2, "bytes 0-1/200000", 0},
        {"bytes=65536-131071", 200000, "bytes=65584-131135", 206, 65536, "bytes 65536-131071/200000", 0},
        {"bytes=65536-65536", 200000, "bytes=65584-131135", 206, 1, "bytes 65536-65536/200000", 0},
        // The Part's worked example.
        {"bytes=70000-", 200000, "bytes=65584-", 206, 130000, "bytes 70000-199999/200000", 4464},
        {"bytes=100-196000", 3150049, "bytes=32-196687", 206, 195901, "bytes 100-196000/3150049", 100},
        // An end at or past P is clamped once P is known; a start at or past P is unsatisfiable.
        {"bytes=199990-250000", 200000, "bytes=196688-262239", 206, 10, "bytes 199990-199999/200000", 3382},
        {"bytes=0-999999", 1, "bytes=32-1048863", 206, 1, "bytes 0-0/1", 0},
        {"bytes=200000-", 200000, "bytes=196688-", 416, 0, "bytes */200000", 0},
        {"bytes=200005-200010", 200000, "bytes=196688-262239", 416, 0, "bytes */200000", 0},
        {nullptr, 0, nullptr, 200, 0, nullptr, 0},
        {"bytes=0-", 0, nullptr, 416, 0, "bytes */0", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.range ? c.range : "no range");
        const std::optional<PlainRange> range = c.range ? std::optional(parsePlainRange(c.range)) : std::nullopt;
        // The span is computed from the range alone, before the size is known. That is why an end
        // of 250000 in a 200000-byte object still asks up to 262239, the end of block 3; only
        // plainAnswer, which receives the total, clamps it.
        const EncryptedSpan span = encryptedSpanOf(range);
        EXPECT_EQ(text(span.rangeHeader()), c.upstreamRange ? c.upstreamRange : "(none)");
        // The 32 header bytes arrive only when the span starts at stored byte 0. A span starting
        // at 32 or later holds nothing but blocks, and dropping 32 bytes from it would cut into
        // the first one.
        EXPECT_EQ(span.headerBytes(), span.first == 0 ? 32 : 0);
        const PlainAnswer answer = plainAnswer(range, c.plainTotal);
        EXPECT_EQ(answer.status, c.status);
        EXPECT_EQ(answer.contentLength, c.length);
        EXPECT_EQ(text(answer.contentRange), c.contentRange ? c.contentRange : "(none)");
        // A 416 sends no plaintext, so the skip column of those rows is filler and is not
        // compared.
        if (answer.status != 416) {
            EXPECT_EQ(answer.skip, c.skip);
        }
    }
}

TEST(StreamingProxyRange, OnlySingleByteRangesWithAStartAreServed)
{
    // Each string breaks one rule: a suffix without a start, an end before the start, two ranges,
    // another unit, no numbers, a letter, a space, a sign, hexadecimal, a start that is too large,
    // a capital in the unit, a trailing space. The large start still fits a qint64, so the
    // accepted limit is tighter than the type's own.
    for (const char* refused : {"bytes=-5", "bytes=5-3", "bytes=0-1,4-5", "items=0-1", "bytes=", "bytes=a-1",
                                "bytes= 0-1", "bytes=+1-2", "bytes=0x10-", "bytes=99999999999999999-",
                                "Bytes=0-1", "bytes=0-1 "}) {
        EXPECT_THROW(parsePlainRange(refused), ProxyRequestError) << refused;
    }
    const PlainRange open = parsePlainRange("bytes=7-");
    EXPECT_EQ(open.start, 7);
    // An open range has no end at all rather than a marker value, so callers must test for it
    // before reading it.
    EXPECT_FALSE(open.end);
    // Both ends are inclusive: an end equal to the start is one byte and is accepted, while "5-3"
    // above is refused.
    EXPECT_EQ(parsePlainRange("bytes=5-5").end, 5);
}

TEST(StreamingProxyRange, UpstreamContentRangesAndTheAnswersToAnUnsatisfiableRange)
{
    // These are stored offsets: the span is exactly block 1, and 200096 is the stored size of
    // 200000 plaintext bytes, 32 for the header plus 16 extra for each of 4 blocks.
    const std::optional<ContentRange> span = parseContentRange("bytes 65584-131135/200096");
    ASSERT_TRUE(span);
    EXPECT_EQ(span->first, 65584);
    EXPECT_EQ(span->last, 131135);
    EXPECT_EQ(span->total, 200096);
    // The "*" form names only the size, so first stays empty and must be checked before use.
    const std::optional<ContentRange> totalOnly = parseContentRange("bytes */200096");
    ASSERT_TRUE(totalOnly);
    EXPECT_FALSE(totalOnly->first);
    EXPECT_EQ(totalOnly->total, 200096);
    // In "bytes 0-10/10" the last valid offset would be 9. A total of "*" is refused as well,
    // because the plaintext size could not be derived from it.
    for (const char* malformed : {"bytes 5-3/10", "bytes 0-10/10", "bytes 0-1/*", "items 0-1/2", "bytes 0-1", ""})
        EXPECT_FALSE(parseContentRange(malformed)) << malformed;

    // The storage service found the encrypted range unsatisfiable: without a range the object
    // holds no plaintext at all; with one, the size is named only when the service named it.
    const PlainAnswer empty = unsatisfiableAnswer(std::nullopt, std::nullopt);
    EXPECT_EQ(empty.status, 200);
    EXPECT_EQ(empty.contentLength, 0);
    EXPECT_EQ(text(unsatisfiableAnswer(PlainRange{300000, std::nullopt}, std::nullopt).contentRange), "(none)");
    // The second argument is a plaintext size, since it reappears unchanged in the header; a
    // stored total has to be converted before it is passed here.
    const PlainAnswer named = unsatisfiableAnswer(PlainRange{300000, std::nullopt}, 200000);
    EXPECT_EQ(named.status, 416);
    EXPECT_EQ(text(named.contentRange), "bytes */200000");
}

TEST(HttpRequestHead, RequestLinesAndFieldsAreReadStrictly)
{
    // The head is given without its closing blank line. The two Via fields differ in case and
    // carry stray spaces, to show that lookup ignores case and that repeated fields are trimmed
    // and joined in order.
    const std::optional<HttpRequestHead> head = parseHttpRequestHead(
        "GET /tok?apiurl=x&nonce=y HTTP/1.1\r\nHost: localhost\r\nVia: 1.0 a\r\nvia:  1.1 b \r\nRange: bytes=0-");
    ASSERT_TRUE(head);
    EXPECT_EQ(head->method, "GET");
    EXPECT_EQ(head->path(), "/tok");
    EXPECT_EQ(head->query(), "apiurl=x&nonce=y");
    EXPECT_EQ(head->header("VIA"), "1.0 a, 1.1 b");
    EXPECT_EQ(head->header("range"), "bytes=0-");
    EXPECT_FALSE(head->header("accept"));
    // With no Connection field, HTTP/1.1 keeps the connection open by default; the HTTP/1.0 row
    // below closes it.
    EXPECT_TRUE(head->keepsConnection());
    EXPECT_FALSE(head->announcesBody());

    struct Connection {
        const char* head;
        bool keeps;
        bool body;
    };
    // "Close" is matched whatever its case and wins over keep-alive in the same list. A body is
    // announced by a positive Content-Length or by Transfer-Encoding, but not by a Content-Length
    // of 0.
    for (const Connection& c : {Connection{"GET / HTTP/1.1\r\nConnection: keep-alive, Close", false, false},
                                Connection{"GET / HTTP/1.0", false, false},
                                Connection{"POST / HTTP/1.1\r\nContent-Length: 5", true, true},
                                Connection{"POST / HTTP/1.1\r\nTransfer-Encoding: chunked", true, true},
                                Connection{"GET / HTTP/1.1\r\nContent-Length: 0", true, false}}) {
        const std::optional<HttpRequestHead> parsed = parseHttpRequestHead(c.head);
        // Stops the test before the lines below dereference an empty result.
        ASSERT_TRUE(parsed) << c.head;
        EXPECT_EQ(parsed->keepsConnection(), c.keeps) << c.head;
        EXPECT_EQ(parsed->announcesBody(), c.body) << c.head;
    }

    // Beyond missing parts and an unsupported version, these cover a doubled space, a method with
    // a character outside the token set, a folded line, a field without a colon, a space in a
    // field name, a line feed without its carriage return, and a control character in a value.
    for (const char* malformed : {"", "GET /", "GET / HTTP/2.0", "GET  / HTTP/1.1", "G(T / HTTP/1.1",
                                  "GET / HTTP/1.1\r\n folded: line", "GET / HTTP/1.1\r\nno colon",
                                  "GET / HTTP/1.1\r\nbad name: v", "GET / HTTP/1.1\nbare: newline",
                                  "GET / HTTP/1.1\r\nctl: a\x7f"}) {
        EXPECT_FALSE(parseHttpRequestHead(malformed)) << malformed;
    }
}

} // namespace
