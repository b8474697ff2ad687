#pragma once

#include <QString>

namespace tessary {

// A byte count as text: below 1024 the count and " B" ("512 B"); otherwise the count in the
// largest unit it reaches once rounded to two decimals (" KB", " MB", " GB", " TB", " PB"), with
// two decimals ("1.50 KB", and "1.00 MB" for 1048575), without decimals when the value is whole
// in that unit ("2 KB").
QString formatByteSize(qint64 bytes);

} // namespace tessary
