#pragma once

#include "platform/BoxStore.h"

#include <QMetaType>
#include <QStringList>

namespace tessary {

// The ids of every gallery asset a profile has uploaded (box "uploadedAssetsBox").
struct HiveUploadedAssets {
    QStringList uploadedAssetIds;

    static constexpr int typeId = 4;

    bool operator==(const HiveUploadedAssets&) const = default;

    // {"uploadedAssetIds": [ids]}
    QString toJsonText() const;
    // "HiveUploadedAssets(uploadedAssetIds: [a, b])"
    QString toString() const;
};

// Box record layout: a field-count byte, then per field its index byte and its value; field 0 is
// the id list. A record without field 0 reads as an empty list.
class HiveUploadedAssetsAdapter : public BoxAdapter<HiveUploadedAssets> {
public:
    HiveUploadedAssets read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const HiveUploadedAssets& value) const override;
};

} // namespace tessary

Q_DECLARE_METATYPE(tessary::HiveUploadedAssets)
