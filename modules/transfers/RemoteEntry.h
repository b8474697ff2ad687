#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

// One remote file or folder. A plain value copied between services: a change (a rename, a stream
// address) is a new value that replaces the old one by id wherever it is kept. A folder's id ends
// with "/".
struct RemoteEntry {
    QString id;
    std::optional<QString> name;
    std::optional<QString> filePath;
    std::optional<qint64> fileSize;
    std::optional<QString> parentId;
    std::optional<QDateTime> createdAt;
    std::optional<QDateTime> updatedAt;
    QString type = QStringLiteral("file");
    std::optional<QString> downloadFingerprint;
    std::optional<QString> fullUrl;   // ready download URL (received share links); not in JSON
    std::optional<QString> streamUrl; // local decrypting-proxy URL; never stored
    std::optional<QString> lastVersionId;
    std::optional<QString> deleteMarkerVersionId;

    bool isFolder() const { return id.endsWith(QLatin1Char('/')); }

    // Keys in the stored order: id, name, filePath, file_size, parent_id, created_at, updated_at,
    // type, download_fingerprint, is_folder, lastVersionId, deleteMarkerVersionId.
    nlohmann::ordered_json toJson() const;
    // The row of the SQLite tables named "entries": id, name, filePath, file_size, parent_id,
    // updated_at, type, and is_folder as 1 or 0.
    nlohmann::ordered_json toDbRow() const;

    // Reads the JSON form, a database row or an entry of a received share manifest. "id" and
    // "type" are required texts; every other member may be null or absent; "fullUrl" is read,
    // "is_folder" and unknown members are ignored. A member of the wrong kind, an unreadable date
    // or a "file_size" that is not a whole number in the signed 64-bit range throws
    // JsonFieldError (platform/JsonFields.h) naming the member.
    static RemoteEntry fromJson(const nlohmann::ordered_json& json);

    bool operator==(const RemoteEntry&) const = default;
};

// The instant in UTC, ISO 8601 with milliseconds and "Z", whatever zone the time was read or made
// in, so it reads back as the same instant.
QString remoteEntryDateText(const QDateTime& time);

} // namespace tessary
