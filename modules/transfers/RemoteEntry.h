#pragma once

#include <QDateTime>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

// One remote file or folder. A plain value copied between services. A folder's id ends with "/".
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

    bool operator==(const RemoteEntry&) const = default;
};

// ISO 8601 with milliseconds (and microseconds when not zero), "Z" for UTC times.
QString remoteEntryDateText(const QDateTime& time);

} // namespace tessary
