// Feeds arbitrary bytes to every S3 reply reader: each must return a model or throw S3XmlError,
// never crash, hang, leak or throw anything else.
#include "storage/S3XmlDocument.h"
#include "storage/S3XmlReplies.h"

#include <cstddef>
#include <cstdint>

namespace {

template<typename Parse>
void tryParse(Parse parse, const QByteArray& body)
{
    try {
        parse(body);
    } catch (const tessary::S3XmlError&) {
        // The expected outcome for malformed input.
    }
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
    return 0;
}
