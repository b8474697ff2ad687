#include "core/ByteSize.h"

#include <array>

namespace tessary {

namespace {

// The count in hundredths of the unit, rounded to the nearest; no count is ever halfway, since
// the unit (a power of 1024) is not a multiple of 200.
qint64 hundredthsOf(qint64 bytes, qint64 unit)
{
    return bytes / unit * 100 + (bytes % unit * 100 + unit / 2) / unit;
}

} // namespace

QString formatByteSize(qint64 bytes)
{
    static const std::array<QString, 5> units = {
        QStringLiteral(" KB"), QStringLiteral(" MB"), QStringLiteral(" GB"), QStringLiteral(" TB"),
        QStringLiteral(" PB")};
    if (bytes < 1024)
        return QString::number(bytes) + QStringLiteral(" B");
    // The largest power of 1024 the count reaches once rounded to two decimals, so 1048575 bytes
    // is "1.00 MB", not "1024.00 KB"; PB is the last unit.
    qint64 divisor = 1024;
    size_t unit = 0;
    while (unit + 1 < units.size() && hundredthsOf(bytes, divisor) >= 1024 * 100) {
        divisor *= 1024;
        ++unit;
    }
    // Decimals are dropped only when the value is whole in this unit: 1.5 MB stays "1.50 MB".
    if (bytes % divisor == 0)
        return QString::number(bytes / divisor) + units[unit];
    const qint64 hundredths = hundredthsOf(bytes, divisor);
    return QStringLiteral("%1.%2").arg(hundredths / 100).arg(hundredths % 100, 2, 10, QLatin1Char('0')) + units[unit];
}

} // namespace tessary
