#pragma once

#include <QDateTime>
#include <QString>

namespace tessary {

// The asset being uploaded, as the backup page may show it. Two values are the same upload when
// their creation times are equal.
struct CurrentUploadAsset {
    QString id;
    QDateTime createdAt;
    QString fileName;
    QString fileType;

    bool operator==(const CurrentUploadAsset& other) const { return createdAt == other.createdAt; }

    // What the backup state shows before any upload: "..." everywhere, dated 2020-10-04.
    static CurrentUploadAsset placeholder();

    // {"id", "createdAt" (milliseconds since the epoch), "fileName", "fileType"}.
    QString toJsonText() const;
    QString toString() const;
};

} // namespace tessary
