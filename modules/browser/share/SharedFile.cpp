/*
 * Writes the manifest's JSON from the listed entries, one object per file. The ordered JSON type
 * keeps keys in the order they are assigned, so moving a line changes the output.
 */
#include "browser/share/SharedFile.h"

namespace tessary {

namespace {

using Json = nlohmann::ordered_json;

Json textOrNull(const std::optional<QString>& value)
{
    return value ? Json(value->toStdString()) : Json(nullptr);
}

Json dateOrNull(const std::optional<QDateTime>& value)
{
    return value ? Json(remoteEntryDateText(*value).toStdString()) : Json(nullptr);
}

} // namespace

Json SharedFile::toJson(const RemoteEntry& entry)
{
    Json json;
    json["id"] = entry.id.toStdString();
    json["fullUrl"] = textOrNull(entry.fullUrl);
    json["type"] = entry.type.toStdString();
    // A known size of 0 is written as 0; only an unknown size becomes null.
    json["file_size"] = entry.fileSize ? Json(*entry.fileSize) : Json(nullptr);
    json["created_at"] = dateOrNull(entry.createdAt);
    json["updated_at"] = dateOrNull(entry.updatedAt);
    return json;
}

QString shareManifestJson(const QList<RemoteEntry>& files)
{
    Json manifest;
    manifest["shareName"] = "Share";
    // Created explicitly so that an empty list is written as [] instead of leaving the key out.
    manifest["files"] = Json::array();
    for (const RemoteEntry& file : files)
        manifest["files"].push_back(SharedFile::toJson(file));
    return QString::fromStdString(manifest.dump());
}

} // namespace tessary
