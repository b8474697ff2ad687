#pragma once

#include "storage/S3XmlModels.h"

#include <QDateTime>
#include <QString>
#include <optional>

namespace tessary {

// One stored version of an object, or a delete marker, as the versions screen and the trash see
// them.
struct EntryVersion {
    bool isLatest = false;
    QString key;
    QDateTime lastModified;
    bool isDeleteMarker = false;
    QString versionId;
    std::optional<qint64> size;  // none for a delete marker
    std::optional<QString> eTag; // as listed, possibly in double quotes; none for a delete marker

    bool operator==(const EntryVersion&) const = default;
};

EntryVersion entryVersionOf(const ObjectVersion& version);
EntryVersion entryVersionOf(const DeleteMarkerEntry& marker);

} // namespace tessary
