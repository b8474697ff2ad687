#include "core/ByteSize.h"

#include <gtest/gtest.h>

using namespace tessary;

TEST(ByteSize, FormatsEachUnitWithDecimalsOnlyWhenNotWhole)
{
    constexpr qint64 KiB = 1024;
    constexpr qint64 MiB = KiB * 1024;
    constexpr qint64 GiB = MiB * 1024;
    constexpr qint64 TiB = GiB * 1024;
    constexpr qint64 PiB = TiB * 1024;
    const struct {
        qint64 bytes;
        const char* text;
    } cases[] = {
        {0, "0 B"},
        {1, "1 B"},
        {1023, "1023 B"},
        {1024, "1 KB"},
        {1536, "1.50 KB"},
        {2048, "2 KB"},
        {1025, "1.00 KB"}, // not whole, so two decimals even though they round to zero
        // A value that rounds up to 1024 of a unit shows in the next unit.
        {1048570, "1023.99 KB"},
        {1048571, "1.00 MB"},
        {MiB - 1, "1.00 MB"},
        {MiB, "1 MB"},
        {GiB - 1, "1.00 GB"},
        {TiB - 1, "1.00 TB"},
        {PiB - 1, "1.00 PB"},
        {1024 * PiB - 1, "1024.00 PB"}, // no unit above PB to move to
        {MiB + MiB / 2, "1.50 MB"}, // a multiple of 1024 that is not a whole MB
        {3 * MiB + 1024 * 300, "3.29 MB"},
        {5 * GiB, "5 GB"},
        {GiB + GiB / 4, "1.25 GB"},
        {7 * TiB, "7 TB"},
        {PiB, "1 PB"},
        {3 * PiB / 2, "1.50 PB"},
        {2048 * PiB, "2048 PB"}, // PB is the last unit
    };
    for (const auto& c : cases)
        EXPECT_EQ(formatByteSize(c.bytes), QString::fromLatin1(c.text)) << c.bytes;
}
