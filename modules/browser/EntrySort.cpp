/*
 * Gives the sort enums their query names. The switches have no default, so compilers can flag a
 * new enumerator without a case; a stray value throws.
 */
#include "browser/EntrySort.h"

#include <stdexcept>

namespace tessary {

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

} // namespace tessary
