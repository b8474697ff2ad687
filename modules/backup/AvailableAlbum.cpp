/*
 * Converts backup albums to JSON text and back, and to a readable line. Reading is all or nothing:
 * one bad entry throws and no partial list is returned.
 */
#include "backup/AvailableAlbum.h"

#include "platform/JsonFields.h"

namespace tessary {

namespace {

QString dateText(const std::optional<QDateTime>& date)
{
    // A start at 14:00 in UTC+2 ends in "T12:00:00.000Z".
    return date ? date->toUTC().toString(Qt::ISODateWithMs) : QStringLiteral("null");
}

} // namespace

AvailableAlbum AvailableAlbum::copyWith(std::optional<QDateTime> startDate, std::optional<QByteArray> thumbnail) const
{
    // Both arguments replace the old values, so passing nullopt clears a field instead of keeping
    // it.
    return AvailableAlbum{id, name, std::move(startDate), std::nullopt, std::move(thumbnail)};
}

nlohmann::ordered_json AvailableAlbum::toJson() const
{
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["name"] = name.toStdString();
    json["backupStartDate"] = backupStartDate
        ? nlohmann::ordered_json(backupStartDate->toUTC().toString(Qt::ISODateWithMs).toStdString())
        : nlohmann::ordered_json(nullptr);
    return json;
}

QString AvailableAlbum::toString() const
{
    const QString thumbnail = thumbnailData ? QStringLiteral("%1 bytes").arg(thumbnailData->size()) : QStringLiteral("null");
    // One arg() call fills all five places in a single pass, so a "%1" inside an album's name
    // stays as it is.
    return QStringLiteral("AvailableAlbum(id: %1, name: %2, backupStartDate: %3, lastBackup: %4, thumbnailData: %5)")
        .arg(id, name, dateText(backupStartDate), dateText(lastBackup), thumbnail);
}

AvailableAlbum albumFromJson(const nlohmann::ordered_json& json)
{
    const JsonFields fields(json, QStringLiteral("Backup album"));
    return AvailableAlbum{fields.requiredText("id"), fields.requiredText("name"), fields.optionalDate("backupStartDate"),
                          std::nullopt, std::nullopt};
}

QString albumListToJsonText(const QList<AvailableAlbum>& albums)
{
    // Made an array up front so that an empty list is written as "[]"; a default value would give
    // "null", which albumListFromJsonText() refuses.
    nlohmann::ordered_json list = nlohmann::ordered_json::array();
    for (const AvailableAlbum& album : albums)
        list.push_back(album.toJson());
    return QString::fromStdString(list.dump());
}

QList<AvailableAlbum> albumListFromJsonText(const QString& text)
{
    // With exceptions off, malformed text parses to a discarded value, which is no array, so it
    // meets the same JsonFieldError as valid JSON of another kind.
    const nlohmann::ordered_json list = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (!list.is_array())
        throw JsonFieldError(QStringLiteral("Backup albums: the stored list is not a JSON array"), {});
    QList<AvailableAlbum> albums;
    for (const auto& item : list)
        albums.append(albumFromJson(item));
    return albums;
}

} // namespace tessary
