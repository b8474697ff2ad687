#include "transfers/RemoteEntry.h"

namespace tessary {

namespace {

template<typename T, typename F>
nlohmann::ordered_json orNull(const std::optional<T>& value, F convert)
{
    return value ? nlohmann::ordered_json(convert(*value)) : nlohmann::ordered_json(nullptr);
}

std::string text(const QString& value)
{
    return value.toStdString();
}

} // namespace

QString remoteEntryDateText(const QDateTime& time)
{
    // QDateTime keeps milliseconds only, so the microsecond digits never appear.
    const bool utc = time.timeSpec() == Qt::UTC;
    QString result = time.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    if (utc)
        result += QLatin1Char('Z');
    return result;
}

nlohmann::ordered_json RemoteEntry::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = text(id);
    json["name"] = orNull(name, text);
    json["filePath"] = orNull(filePath, text);
    json["file_size"] = orNull(fileSize, [](qint64 v) { return v; });
    json["parent_id"] = orNull(parentId, text);
    json["created_at"] = orNull(createdAt, [](const QDateTime& t) { return text(remoteEntryDateText(t)); });
    json["updated_at"] = orNull(updatedAt, [](const QDateTime& t) { return text(remoteEntryDateText(t)); });
    json["type"] = text(type);
    json["download_fingerprint"] = orNull(downloadFingerprint, text);
    json["is_folder"] = isFolder();
    json["lastVersionId"] = orNull(lastVersionId, text);
    json["deleteMarkerVersionId"] = orNull(deleteMarkerVersionId, text);
    return json;
}

} // namespace tessary
