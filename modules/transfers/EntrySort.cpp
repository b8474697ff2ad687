#include "transfers/EntrySort.h"

#include <stdexcept>

namespace tessary {

namespace {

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

} // namespace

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
