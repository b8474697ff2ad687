/*
 * Reads pages of an entries table as JSON and supplies the filters and bindings its rows need. A
 * query map yields a filter and an order clause; queryEntryPage joins them into one statement for
 * the rows and reuses the filter in a second one for the total. Folder listings depend on
 * rowParentId and folderEntryFilter agreeing that the root is null and any other parent is a key
 * ending with "/".
 */
#include "transfers/EntryTable.h"

#include "platform/SqliteDatabase.h"
#include "transfers/EntryPath.h"
#include "transfers/EntrySort.h"

#include <limits>
#include <stdexcept>

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

[[noreturn]] void refuse(const QString& message)
{
    throw std::invalid_argument(message.toStdString());
}

// The SQL of the sort a query names. The texts are fixed here, one per enum value.
QString orderSql(const QueryMap& query)
{
    const QString columnName =
        query.value(QStringLiteral("orderBy")).value_or(entrySortColumnName(EntrySortColumn::name));
    const QString directionName =
        query.value(QStringLiteral("orderDir")).value_or(entrySortDirectionName(EntrySortDirection::asc));
    const std::optional<EntrySortColumn> column = entrySortColumnFromName(columnName);
    if (!column)
        refuse(QStringLiteral("Unknown sort column: ") + columnName);
    const std::optional<EntrySortDirection> direction = entrySortDirectionFromName(directionName);
    if (!direction)
        refuse(QStringLiteral("Unknown sort direction: ") + directionName);
    // is_folder desc puts folders first, the same grouping sortEntries gives a listing in memory.
    QString sql = QStringLiteral(" order by is_folder desc, ");
    switch (*column) {
    case EntrySortColumn::name:
        sql += QStringLiteral("name");
        break;
    }
    switch (*direction) {
    case EntrySortDirection::asc:
        sql += QStringLiteral(" asc");
        break;
    }
    return sql;
}

void bindFilter(SqliteStatement& statement, const EntryFilter& filter)
{
    // Values fill the "?" by position. The condition stands before limit and offset in the SQL, so
    // this has to run before those two are bound.
    for (const QString& argument : filter.arguments)
        statement.bind(argument);
}

Json cellValue(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::LongLong:
        return value.toLongLong();
    case QMetaType::Double:
        return value.toDouble();
    case QMetaType::QString:
    case QMetaType::QByteArray:
        return value.toString().toStdString();
    // SQL null ends up here and becomes JSON null.
    default:
        return nullptr;
    }
}

Json rowOf(const SqliteStatement& statement)
{
    Json row = Json::object();
    for (int column = 0; column < statement.columnCount(); ++column)
        row[statement.columnName(column).toStdString()] = cellValue(statement.value(column));
    return row;
}

} // namespace

EntryFilter folderEntryFilter(const QueryMap& query)
{
    const std::optional<QString> folderId = query.value(QStringLiteral("folderId"));
    // In SQL "parent_id = null" matches no row, so the root needs a condition of its own and
    // cannot bind a null to the "?".
    if (!folderId)
        return {QStringLiteral("parent_id is null"), {}};
    return {QStringLiteral("parent_id = ?"), {*folderId}};
}

Json queryEntryPage(const SqliteDatabase& database, qint64 page, const QueryMap& query, const EntryFilter& filter)
{
    // The upper bound keeps the offset computed below within qint64; a larger page number would
    // overflow the multiplication.
    if (page < 1 || page > std::numeric_limits<qint64>::max() / entryPageSize)
        refuse(QStringLiteral("No page %1 of a listing").arg(page));
    SqliteStatement rows =
        database.prepare(QStringLiteral("select * from entries where ") + filter.condition + orderSql(query)
                         + QStringLiteral(" limit ? offset ?"));
    bindFilter(rows, filter);
    // Page 1 skips nothing, page 3 skips 2000 rows.
    rows.bind(entryPageSize).bind((page - 1) * entryPageSize);
    Json data = Json::array();
    while (rows.step())
        data.push_back(rowOf(rows));

    // Same condition and values but no limit, so the count covers the whole listing and not just
    // this page.
    SqliteStatement count = database.prepare(QStringLiteral("SELECT COUNT(*) FROM entries where ") + filter.condition);
    bindFilter(count, filter);
    count.step();
    const qint64 matching = count.number(0).value_or(0);

    Json result = Json::object();
    result["current_page"] = page;
    // Rounds up: 1000 rows make (1000 + 999) / 1000 = 1 page and 1001 make 2. An empty listing
    // gives 0, which is raised to 1.
    result["last_page"] = std::max<qint64>(1, (matching + entryPageSize - 1) / entryPageSize);
    result["data"] = std::move(data);
    return result;
}

std::optional<QString> rowParentId(const QString& key)
{
    // "a/b.txt" gives "a/", while "b.txt" gives an empty key that has to become null: a row stored
    // with "" would be missing from the root's listing.
    QString parent = parentFolderKey(key);
    return parent.isEmpty() ? std::nullopt : std::optional<QString>(std::move(parent));
}

void bindRowValue(SqliteStatement& statement, const Json& value)
{
    // A boolean or a fraction passes none of these tests and is refused, as is_number_integer
    // holds for neither.
    if (value.is_string())
        statement.bind(QString::fromStdString(value.get<std::string>()));
    else if (value.is_number_integer())
        statement.bind(std::optional<qint64>(value.get<qint64>()));
    else if (value.is_null())
        statement.bind(std::optional<QString>());
    else
        refuse(QStringLiteral("A row value of kind %1 has no column type").arg(QString::fromUtf8(value.type_name())));
}

} // namespace tessary
