#include "core/ByteSize.h"

#include <array>

namespace tessary {

QString formatByteSize(qint64 bytes)
{
    static const std::array<QString, 5> units = {
        QStringLiteral(" KB"), QStringLiteral(" MB"), QStringLiteral(" GB"), QStringLiteral(" TB"),
        QStringLiteral(" PB")};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // The largest power of 1024 the count reaches, PB being the last unit.
    qint64 divisor = 1024;
    size_t unit = 0;
    while (unit + 1 < units.size() && bytes / divisor >= 1024) {
        divisor *= 1024;
        ++unit;
    }
    // Decimals are dropped only when the value is whole in this unit: 1.5 MB stays "1.50 MB".
    if (bytes % divisor == 0)
        return QString::number(bytes / divisor) + units[unit];
    return QString::number(static_cast<double>(bytes) / static_cast<double>(divisor), 'f', 2) + units[unit];
}

} // namespace tessary
