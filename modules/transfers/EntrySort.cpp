/*
 * Orders listings in memory and translates sort columns and directions to and from their names.
 * Sorting uses one comparator that settles folders against files first and then compares names in
 * code point order. Reading a name back searches the value arrays through the same functions that
 * write the names, so the two directions cannot disagree.
 */
#include "transfers/EntrySort.h"

#include "transfers/RemoteEntry.h"

#include <algorithm>
#include <stdexcept>

namespace tessary {

namespace {

// The lookup by name walks only these arrays: an enum value left out would have a name that cannot
// be read back.
constexpr EntrySortColumn allColumns[] = {EntrySortColumn::name};
constexpr EntrySortDirection allDirections[] = {EntrySortDirection::asc};

template<typename Enum, std::size_t count>
std::optional<Enum> fromName(const QString& name, const Enum (&values)[count], QString (*nameOf)(Enum))
{
    for (Enum value : values)
        if (nameOf(value) == name)
            return value;
    return std::nullopt;
}

// A UTF-16 code unit moved so that units compare in code point order: surrogates (the code points
// above U+FFFF) go after U+E000 to U+FFFF, as their UTF-8 bytes do.
char16_t codePointOrdered(QChar unit)
{
    const char16_t value = unit.unicode();
    // The two ranges swap places without overlapping: E000-FFFF moves to D800-F7FF, and D800-DFFF
    // to F800-FFFF. So U+FFFD becomes F7FD and sorts before an emoji whose first unit D83D becomes
    // F83D, although the raw units compare the other way.
    if (value >= 0xE000)
        return char16_t(value - 0x800);
    if (value >= 0xD800)
        return char16_t(value + 0x2000);
    return value;
}

bool nameBefore(QStringView a, QStringView b)
{
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](QChar x, QChar y) {
        return codePointOrdered(x) < codePointOrdered(y);
    });
}

bool isFolder(const RemoteEntry& entry)
{
    return entry.type == QLatin1String("folder");
}

// Whether a comes before b in the column's ascending order.
bool ascendingBefore(const RemoteEntry& a, const RemoteEntry& b, EntrySortColumn column)
{
    switch (column) {
    case EntrySortColumn::name:
        // An entry without a name compares as an empty one and so comes before the named entries
        // of its group.
        return nameBefore(a.name.value_or(QString()), b.name.value_or(QString()));
    }
    throw std::logic_error("EntrySortColumn value without an order");
}

} // namespace

void sortEntries(QList<RemoteEntry>& entries, EntrySortColumn column, EntrySortDirection direction)
{
    const auto before = [column, direction](const RemoteEntry& a, const RemoteEntry& b) {
        // Stands ahead of the direction switch, so folders lead whatever the direction.
        if (isFolder(a) != isFolder(b))
            return isFolder(a);
        switch (direction) {
        case EntrySortDirection::asc:
            return ascendingBefore(a, b, column);
        }
        throw std::logic_error("EntrySortDirection value without an order");
    };
    std::stable_sort(entries.begin(), entries.end(), before);
}

QString entrySortColumnName(EntrySortColumn column)
{
    switch (column) {
    case EntrySortColumn::name:
        return QStringLiteral("name");
    }
    throw std::logic_error("EntrySortColumn value without a name");
}

QString entrySortDirectionName(EntrySortDirection direction)
{
    switch (direction) {
    case EntrySortDirection::asc:
        return QStringLiteral("asc");
    }
    throw std::logic_error("EntrySortDirection value without a name");
}

std::optional<EntrySortColumn> entrySortColumnFromName(const QString& name)
{
    return fromName(name, allColumns, entrySortColumnName);
}

std::optional<EntrySortDirection> entrySortDirectionFromName(const QString& name)
{
    return fromName(name, allDirections, entrySortDirectionName);
}

} // namespace tessary
