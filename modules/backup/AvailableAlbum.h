#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>
#include <nlohmann/json.hpp>
#include <optional>

namespace tessary {

// One gallery album as backup sees it. Albums are the same album when their ids are: the
// selection and exclusion lists test membership and remove by id.
struct AvailableAlbum {
    QString id; // the gallery's album id
    QString name;
    std::optional<QDateTime> backupStartDate; // only assets created from then on are backed up
    std::optional<QDateTime> lastBackup;
    std::optional<QByteArray> thumbnailData; // of the album's first asset, 512 by 512

    bool operator==(const AvailableAlbum& other) const { return id == other.id; }

    // The same album with these values; lastBackup is left empty.
    AvailableAlbum copyWith(std::optional<QDateTime> startDate, std::optional<QByteArray> thumbnail) const;

    // {"id", "name", "backupStartDate"}: the date in UTC ISO-8601, or null. lastBackup and the
    // thumbnail are not stored.
    nlohmann::ordered_json toJson() const;
    QString toString() const;
};

// Reads an album stored by toJson. "id" and "name" must be texts and a present "backupStartDate"
// an ISO-8601 date-time; anything else throws JsonFieldError.
AvailableAlbum albumFromJson(const nlohmann::ordered_json& json);

// The stored forms of the selection and exclusion lists: the JSON text of an array of albums.
QString albumListToJsonText(const QList<AvailableAlbum>& albums);
// Throws JsonFieldError when the text is not such an array.
QList<AvailableAlbum> albumListFromJsonText(const QString& text);

} // namespace tessary
