/*
 * Converts a remote entry to and from its JSON form, and to the narrower database row. Both
 * writers share small helpers that turn absent optionals into JSON null and times into UTC text,
 * while the reader leaves key lookup and type checks to JsonFields. Folder status is derived from
 * the id on writing and not read back, so the id alone decides it.
 */
#include "transfers/RemoteEntry.h"

#include "platform/JsonFields.h"

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

// An absent value still produces a null member, so the written keys do not depend on which fields
// are filled. The test comes first because convert receives the dereferenced value.
template<typename T, typename F>
Json orNull(const std::optional<T>& value, F convert)
{
    return value ? Json(convert(*value)) : Json(nullptr);
}

std::string text(const QString& value)
{
    return value.toStdString();
}

std::string dateText(const QDateTime& time)
{
    return text(remoteEntryDateText(time));
}

} // namespace

QString remoteEntryDateText(const QDateTime& time)
{
    // QDateTime keeps milliseconds only, so the microsecond digits never appear.
    return time.toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz")) + QLatin1Char('Z');
}

Json RemoteEntry::toJson() const
{
    // ordered_json keeps insertion order, so the order of these assignments is the order of the
    // stored text.
    Json json;
    json["id"] = text(id);
    json["name"] = orNull(name, text);
    json["filePath"] = orNull(filePath, text);
    json["file_size"] = orNull(fileSize, [](qint64 v) { return v; });
    json["parent_id"] = orNull(parentId, text);
    json["created_at"] = orNull(createdAt, dateText);
    json["updated_at"] = orNull(updatedAt, dateText);
    json["type"] = text(type);
    json["download_fingerprint"] = orNull(downloadFingerprint, text);
    json["is_folder"] = isFolder();
    json["lastVersionId"] = orNull(lastVersionId, text);
    json["deleteMarkerVersionId"] = orNull(deleteMarkerVersionId, text);
    return json;
}

Json RemoteEntry::toDbRow() const
{
    // The row has no creation time, fingerprint or version ids, so an entry rebuilt from it has
    // those fields empty.
    Json row;
    row["id"] = text(id);
    row["name"] = orNull(name, text);
    row["filePath"] = orNull(filePath, text);
    row["file_size"] = orNull(fileSize, [](qint64 v) { return v; });
    row["parent_id"] = orNull(parentId, text);
    row["updated_at"] = orNull(updatedAt, dateText);
    row["type"] = text(type);
    row["is_folder"] = isFolder() ? 1 : 0;
    return row;
}

RemoteEntry RemoteEntry::fromJson(const Json& json)
{
    const JsonFields fields(json, QStringLiteral("Remote entry"));
    // Filled as a local value, so a member that throws leaves the caller without a half-read
    // entry.
    RemoteEntry entry;
    entry.id = fields.requiredText("id");
    entry.name = fields.optionalText("name");
    entry.filePath = fields.optionalText("filePath");
    entry.fileSize = fields.optionalInteger("file_size");
    entry.parentId = fields.optionalText("parent_id");
    entry.createdAt = fields.optionalDate("created_at");
    entry.updatedAt = fields.optionalDate("updated_at");
    entry.type = fields.requiredText("type");
    entry.downloadFingerprint = fields.optionalText("download_fingerprint");
    entry.fullUrl = fields.optionalText("fullUrl");
    entry.lastVersionId = fields.optionalText("lastVersionId");
    entry.deleteMarkerVersionId = fields.optionalText("deleteMarkerVersionId");
    return entry;
}

} // namespace tessary
