#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QtGlobal>
#include <optional>

namespace tessary {

// The arithmetic of the streaming proxy: plaintext byte ranges a player asks for, mapped onto the
// blocks of an object in rclone's format (32-byte header, 65536-byte blocks sealed into 65552),
// and the plaintext answer once the object's encrypted size is known. Pure functions.

// "bytes=S-" (end absent: to the end) or "bytes=S-L".
struct PlainRange {
    qint64 start = 0;
    std::optional<qint64> end;
};

// The value of a player's "range" header: "bytes=", digits, "-", optional digits, with S <= L.
// Throws ProxyRequestError for anything else (a suffix range, several ranges, another unit,
// an offset beyond any object).
PlainRange parsePlainRange(QByteArrayView header);

// The encrypted bytes that hold a plaintext range: from the first byte of the block holding S to
// the last byte of the block holding L, or to the object's end. Without a range, or with one from
// the first block to the end, the whole object, header included: fetched without a range, which a
// storage service serves as it stores it (the S3 test server copies the object for any range).
struct EncryptedSpan {
    qint64 firstBlock = 0;
    qint64 first = 0;
    std::optional<qint64> last;

    bool whole() const { return first == 0 && !last; }
    // The object's header bytes at the start of the span, before its first block.
    qint64 headerBytes() const;
    // The upstream "range" header: "bytes=first-" or "bytes=first-last"; none for the whole object.
    std::optional<QByteArray> rangeHeader() const;
};
EncryptedSpan encryptedSpanOf(const std::optional<PlainRange>& range);

// An upstream "content-range": "bytes first-last/total", or "bytes */total" (total only).
struct ContentRange {
    std::optional<qint64> first;
    std::optional<qint64> last;
    qint64 total = 0;
};
// Nullopt when the value has neither form.
std::optional<ContentRange> parseContentRange(QByteArrayView value);

// What the player is answered.
struct PlainAnswer {
    int status = 200;                       // 200, 206 or 416
    qint64 contentLength = 0;               // plaintext bytes sent
    std::optional<QByteArray> contentRange; // "bytes S-L/P" or "bytes */P"
    qint64 skip = 0;                        // plaintext bytes dropped from the front of the first block
};

// The answer for a range of an object of `plainTotal` (P) bytes: 200 with P bytes without a
// range; 206 for a range starting inside the object, its end clamped to P - 1; 416 with
// "bytes */P" for a start at or beyond P.
PlainAnswer plainAnswer(const std::optional<PlainRange>& range, qint64 plainTotal);

// The answer when the storage service found the encrypted range unsatisfiable (416) and gave the
// object's encrypted size or not: without a range the object holds no plaintext (200, empty);
// with one, 416, "bytes */P" only when the size is known.
PlainAnswer unsatisfiableAnswer(const std::optional<PlainRange>& range, std::optional<qint64> plainTotal);

} // namespace tessary
