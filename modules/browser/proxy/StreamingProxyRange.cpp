/*
 * Turns a player's plaintext byte range into the encrypted bytes to fetch, then into the status,
 * length and range of the plaintext answer. Data flows from parsePlainRange through
 * encryptedSpanOf to the upstream header; once the object's plaintext size is known, plainAnswer
 * describes the reply. Both header parsers share parseOffset, but a bad player range throws while
 * a bad upstream one yields nullopt. Nothing is kept between calls.
 */
#include "browser/proxy/StreamingProxyRange.h"

#include "browser/proxy/StreamingProxyErrors.h"
#include "crypto/RcloneChunkCipher.h"

#include <algorithm>

namespace tessary {

namespace {

// No object comes near this; it keeps every mapped offset far from overflowing.
constexpr qint64 largestOffset = qint64(1) << 50;

// Sixteen digits at most keep toLongLong from overflowing, and the digit check rules out signs and
// spaces. Leading zeros count towards the sixteen.
std::optional<qint64> parseOffset(QByteArrayView digits)
{
    if (digits.isEmpty() || digits.size() > 16
        || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    const qint64 value = digits.toLongLong();
    if (value > largestOffset)
        return std::nullopt;
    return value;
}

QByteArray bytesRange(qint64 first, qint64 last, qint64 total)
{
    return "bytes " + QByteArray::number(first) + '-' + QByteArray::number(last) + '/' + QByteArray::number(total);
}

QByteArray unsatisfiedRange(qint64 total)
{
    return "bytes */" + QByteArray::number(total);
}

} // namespace

PlainRange parsePlainRange(QByteArrayView header)
{
    static constexpr QByteArrayView unit("bytes=");
    const auto refuse = [&header] {
        return ProxyRequestError(QStringLiteral("The range \"%1\" is not a single byte range of the form bytes=S- or bytes=S-L")
                                     .arg(QString::fromLatin1(header.first(std::min<qsizetype>(header.size(), 64)))));
    };
    if (!header.startsWith(unit))
        throw refuse();
    const QByteArrayView bounds = header.sliced(unit.size());
    const qsizetype dash = bounds.indexOf('-');
    if (dash < 0)
        throw refuse();
    const std::optional<qint64> start = parseOffset(bounds.first(dash));
    if (!start)
        throw refuse();
    const QByteArrayView endDigits = bounds.sliced(dash + 1);
    if (endDigits.isEmpty())
        return {*start, std::nullopt};
    const std::optional<qint64> end = parseOffset(endDigits);
    if (!end || *end < *start)
        throw refuse();
    return {*start, end};
}

qint64 EncryptedSpan::headerBytes() const
{
    return first == 0 ? RcloneChunkCipher::headerSize : 0;
}

std::optional<QByteArray> EncryptedSpan::rangeHeader() const
{
    if (whole())
        return std::nullopt;
    QByteArray header = "bytes=" + QByteArray::number(first) + '-';
    if (last)
        header += QByteArray::number(*last);
    return header;
}

EncryptedSpan encryptedSpanOf(const std::optional<PlainRange>& range)
{
    if (!range)
        return {0, 0, std::nullopt};
    const RcloneChunkCipher::SeekPoint start = RcloneChunkCipher::seekPoint(range->start);
    // An open range starting in block 0 begins at byte 0, not at the block's own offset of 32, so
    // that whole() holds and no range is sent.
    if (!range->end)
        return {start.block, start.block == 0 ? 0 : start.cipherOffset, std::nullopt};
    // The size is still unknown here, so this can point past a short final block. For
    // bytes=100000-200000 the blocks are 1 to 3: first is 32 + 65552 = 65584 and last is 32 + 3 *
    // 65552 + 65551 = 262239.
    const qint64 last = RcloneChunkCipher::seekPoint(*range->end).cipherOffset + RcloneChunkCipher::sealedBlockSize - 1;
    return {start.block, start.cipherOffset, last};
}

std::optional<ContentRange> parseContentRange(QByteArrayView value)
{
    static constexpr QByteArrayView unit("bytes ");
    if (!value.startsWith(unit))
        return std::nullopt;
    const QByteArrayView bounds = value.sliced(unit.size()).trimmed();
    const qsizetype slash = bounds.indexOf('/');
    if (slash < 0)
        return std::nullopt;
    const std::optional<qint64> total = parseOffset(bounds.sliced(slash + 1));
    if (!total)
        return std::nullopt;
    const QByteArrayView span = bounds.first(slash);
    if (span == "*")
        return ContentRange{std::nullopt, std::nullopt, *total};
    const qsizetype dash = span.indexOf('-');
    if (dash < 0)
        return std::nullopt;
    const std::optional<qint64> first = parseOffset(span.first(dash));
    const std::optional<qint64> last = parseOffset(span.sliced(dash + 1));
    // Bounds are inclusive, so a last byte equal to the total already lies outside the object.
    if (!first || !last || *last < *first || *last >= *total)
        return std::nullopt;
    return ContentRange{first, last, *total};
}

PlainAnswer plainAnswer(const std::optional<PlainRange>& range, qint64 plainTotal)
{
    if (!range)
        return {200, plainTotal, std::nullopt, 0};
    // This also catches every range of an empty object, so plainTotal - 1 below is never negative.
    if (range->start >= plainTotal)
        return {416, 0, unsatisfiedRange(plainTotal), 0};
    // With 100000-200000 of 150000 bytes, end becomes 149999, the length 50000, and the skip
    // 100000 - 65536 = 34464 within block 1.
    const qint64 end = std::min(range->end.value_or(plainTotal - 1), plainTotal - 1);
    return {206, end - range->start + 1, bytesRange(range->start, end, plainTotal),
            RcloneChunkCipher::seekPoint(range->start).skipPlain};
}

PlainAnswer unsatisfiableAnswer(const std::optional<PlainRange>& range, std::optional<qint64> plainTotal)
{
    if (!range)
        return {200, 0, std::nullopt, 0};
    if (!plainTotal)
        return {416, 0, std::nullopt, 0};
    return {416, 0, unsatisfiedRange(*plainTotal), 0};
}

} // namespace tessary
