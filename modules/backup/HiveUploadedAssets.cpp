#include "backup/HiveUploadedAssets.h"

namespace tessary {

HiveUploadedAssets HiveUploadedAssetsAdapter::read(BoxReader& reader) const
{
    HiveUploadedAssets assets;
    const int fieldCount = reader.readByte();
    for (int i = 0; i < fieldCount; ++i) {
        const int field = reader.readByte();
        const QVariant value = reader.readValue();
        if (field == 0)
            assets.uploadedAssetIds = value.toStringList();
    }
    return assets;
}

void HiveUploadedAssetsAdapter::write(BoxWriter& writer, const HiveUploadedAssets& value) const
{
    writer.writeByte(1);
    writer.writeByte(0);
    writer.writeValue(value.uploadedAssetIds);
}

} // namespace tessary
