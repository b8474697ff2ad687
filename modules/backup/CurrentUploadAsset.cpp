/*
 * Builds the idle value of an upload asset and turns an asset into compact JSON or a one-line
 * text.
 */
#include "backup/CurrentUploadAsset.h"

#include <nlohmann/json.hpp>

namespace tessary {

CurrentUploadAsset CurrentUploadAsset::placeholder()
{
    const QString unknown = QStringLiteral("...");
    return CurrentUploadAsset{unknown, QDateTime::fromString(QStringLiteral("2020-10-04"), Qt::ISODate), unknown,
                              unknown};
}

QString CurrentUploadAsset::toJsonText() const
{
    // Keeps the keys in insertion order; plain json would sort createdAt before id.
    nlohmann::ordered_json json;
    json["id"] = id.toStdString();
    json["createdAt"] = createdAt.toMSecsSinceEpoch();
    json["fileName"] = fileName.toStdString();
    json["fileType"] = fileType.toStdString();
    return QString::fromStdString(json.dump());
}

QString CurrentUploadAsset::toString() const
{
    // The four-argument arg() substitutes in one pass, so a "%1" inside a file name stays literal.
    return QStringLiteral("CurrentUploadAsset(id: %1, createdAt: %2, fileName: %3, fileType: %4)")
        .arg(id, createdAt.toString(Qt::ISODateWithMs), fileName, fileType);
}

} // namespace tessary
