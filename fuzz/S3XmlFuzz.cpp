// Feeds arbitrary bytes to every S3 reply reader: each must return a model or throw S3XmlError
// (SorviError for the error document), never crash, hang, leak or throw anything else. The same bytes, taken as an object key, must
// come back unchanged through the DeleteObjects body whenever XML can carry them.
#include "storage/S3XmlReader.h"
#include "storage/S3XmlReplies.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {

template<typename Parse>
void tryParse(Parse parse, const QByteArray& body)
{
    try {
        parse(body);
    } catch (const tessary::S3XmlError&) {
        // The expected outcome for malformed input.
    } catch (const tessary::SorviError&) {
        // The same, from the error document's reader.
    }
}

// XML 1.0 can carry tab, line feed, carriage return and the characters from U+0020 on, except
// surrogates and U+FFFE/U+FFFF.
bool xmlCanCarry(const QString& text)
{
    for (const char32_t c : text.toUcs4()) {
        const bool allowed = c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF)
            || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
        if (!allowed)
            return false;
    }
    return true;
}

void checkKeyRoundTrip(const QByteArray& bytes)
{
    const QString key = QString::fromUtf8(bytes);
    if (key.isEmpty() || !xmlCanCarry(key))
        return;
    const tessary::DeleteObjectsRequest request{{{key, std::nullopt}}, true};
    const QByteArray body = request.toXml();
    tessary::S3XmlReader xml(body);
    xml.readRoot();
    if (!xml.readNextChild())
        std::abort();
    const tessary::S3XmlRecord object = tessary::S3XmlRecord::read(xml, xml.name(), {QLatin1String("Key")});
    if (object.requiredText(QLatin1String("Key")) != key)
        std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray body = QByteArray::fromRawData(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    tryParse(tessary::parseListObjectsV2Page, body);
    tryParse(tessary::parseListObjectVersionsPage, body);
    tryParse(tessary::parseBuckets, body);
    tryParse(tessary::parseListPartsPage, body);
    tryParse(tessary::parseListMultipartUploadsPage, body);
    tryParse(tessary::parseCopyObjectResult, body);
    tryParse(tessary::parseDeleteObjectErrors, body);
    tryParse(tessary::parseUploadId, body);
    tryParse(tessary::parseCompleteMultipartUpload, body);
    tryParse(tessary::parseErrorDocument, body);
    tryParse(tessary::parseBucketVersioningStatus, body);
    checkKeyRoundTrip(body);
    return 0;
}
