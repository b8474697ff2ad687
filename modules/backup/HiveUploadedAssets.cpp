/*
 * Renders the uploaded-id list as text and moves it to and from a box record, whose byte layout
 * write and read must share.
 */
#include "backup/HiveUploadedAssets.h"

#include <nlohmann/json.hpp>

namespace tessary {

QString HiveUploadedAssets::toJsonText() const
{
    // Made an array up front so that an empty list dumps as [] and not null.
    nlohmann::ordered_json ids = nlohmann::ordered_json::array();
    for (const QString& id : uploadedAssetIds)
        ids.push_back(id.toStdString());
    nlohmann::ordered_json json;
    json["uploadedAssetIds"] = std::move(ids);
    return QString::fromStdString(json.dump());
}

QString HiveUploadedAssets::toString() const
{
    return "HiveUploadedAssets(uploadedAssetIds: [" + uploadedAssetIds.join(QStringLiteral(", ")) + "])";
}

HiveUploadedAssets HiveUploadedAssetsAdapter::read(BoxReader& reader) const
{
    HiveUploadedAssets assets;
    const int fieldCount = reader.readByte();
    for (int i = 0; i < fieldCount; ++i) {
        const int field = reader.readByte();
        // Read before the index is checked: an unknown field's value must still be consumed to
        // reach the next index byte.
        const QVariant value = reader.readValue();
        if (field == 0)
            assets.uploadedAssetIds = value.toStringList();
    }
    return assets;
}

void HiveUploadedAssetsAdapter::write(BoxWriter& writer, const HiveUploadedAssets& value) const
{
    // One field with index 0, so the record is 1, 0, then the list.
    writer.writeByte(1);
    writer.writeByte(0);
    writer.writeValue(value.uploadedAssetIds);
}

} // namespace tessary
