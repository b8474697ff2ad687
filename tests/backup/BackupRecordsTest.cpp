/*
 * Checks how backup records survive storage: album lists as JSON text, and uploaded ids as tagged
 * binary records read through a BoxStore. The album tests send values through albumListToJsonText
 * and back, comparing the exact text as well as the fields. The record tests share a fixture that
 * registers the adapter first, so that readValue can find it by the tag.
 */
#include "backup/AvailableAlbum.h"
#include "backup/HiveUploadedAssets.h"
#include "platform/BoxStore.h"
#include "platform/JsonFields.h"

#include <gtest/gtest.h>

using namespace tessary;

namespace {

TEST(AvailableAlbum, StoredFormRoundTripsAndWritesDatesInUtc)
{
    // 12:30 at +02:00 is 10:30 in UTC, the time the stored text must show, with its 250
    // milliseconds kept.
    const QDateTime inBerlin = QDateTime::fromString(QStringLiteral("2024-05-01T12:30:00.250+02:00"), Qt::ISODateWithMs);
    const struct {
        const char* name;
        std::optional<QDateTime> start;
        const char* stored;
    } cases[] = {
        {"no date", std::nullopt, R"([{"id":"isAll","name":"Recents","backupStartDate":null}])"},
        {"a date in another zone", inBerlin, R"([{"id":"isAll","name":"Recents","backupStartDate":"2024-05-01T10:30:00.250Z"}])"},
    };
    for (const auto& c : cases) {
        // Both cases carry a last backup and a thumbnail, so their absence after reading shows
        // that the text dropped them.
        const AvailableAlbum album{QStringLiteral("isAll"), QStringLiteral("Recents"), c.start, inBerlin, QByteArray("jpg")};
        const QString text = albumListToJsonText({album});
        EXPECT_EQ(text, QString::fromUtf8(c.stored)) << c.name;
        const QList<AvailableAlbum> read = albumListFromJsonText(text);
        ASSERT_EQ(read.size(), 1) << c.name;
        EXPECT_EQ(read[0].id, album.id) << c.name;
        EXPECT_EQ(read[0].name, album.name) << c.name;
        // QDateTime compares instants, so the UTC value read back equals the +02:00 one.
        EXPECT_EQ(read[0].backupStartDate, c.start) << c.name;
        // Neither the last backup nor the thumbnail is stored.
        EXPECT_EQ(read[0].lastBackup, std::nullopt) << c.name;
        EXPECT_EQ(read[0].thumbnailData, std::nullopt) << c.name;
    }
}

TEST(AvailableAlbum, ReadingFailsOnAMissingIdANumericNameABadDateOrAnotherShape)
{
    // One error type covers both broken JSON, such as the last text, cut off mid-array, and valid
    // JSON of the wrong shape.
    const char* bad[] = {
        R"([{"name":"Camera","backupStartDate":null}])",
        R"([{"id":"c","name":7,"backupStartDate":null}])",
        R"([{"id":"c","name":"Camera","backupStartDate":"yesterday"}])",
        R"([{"id":"c","name":"Camera","backupStartDate":12}])",
        R"({"id":"c","name":"Camera"})",
        R"([{"id":"c")",
    };
    for (const char* text : bad)
        EXPECT_THROW(albumListFromJsonText(QString::fromUtf8(text)), JsonFieldError) << text;
    // An absent date is no date.
    EXPECT_EQ(albumListFromJsonText(QStringLiteral(R"([{"id":"c","name":"Camera"}])"))[0].backupStartDate, std::nullopt);
}

TEST(AvailableAlbum, AlbumsAreEqualByIdAndACopyKeepsIdAndName)
{
    const AvailableAlbum camera{QStringLiteral("c"), QStringLiteral("Camera"), std::nullopt, QDateTime::currentDateTimeUtc(),
                                std::nullopt};
    // Name and last backup differ but the id matches, which is enough. The copy below is therefore
    // compared field by field.
    EXPECT_EQ(camera, (AvailableAlbum{QStringLiteral("c"), QStringLiteral("Renamed"), {}, {}, {}}));
    EXPECT_FALSE(camera == (AvailableAlbum{QStringLiteral("d"), QStringLiteral("Camera"), {}, {}, {}}));

    const QDateTime start = QDateTime::currentDateTimeUtc();
    const AvailableAlbum copy = camera.copyWith(start, QByteArray("thumb"));
    EXPECT_EQ(copy.id, camera.id);
    EXPECT_EQ(copy.name, camera.name);
    EXPECT_EQ(copy.backupStartDate, start);
    EXPECT_EQ(copy.thumbnailData, QByteArray("thumb"));
    // camera has a last backup and this call passes none: the copy does not inherit it.
    EXPECT_EQ(copy.lastBackup, std::nullopt);
}

// Records as the box store holds them: the adapter's tag, then the adapter's bytes.
class UploadedAssetsRecord : public ::testing::Test {
protected:
    void SetUp() override
    {
        if (!store_.isAdapterRegistered(HiveUploadedAssets::typeId))
            store_.registerAdapter<HiveUploadedAssets>(HiveUploadedAssets::typeId,
                                                       std::make_unique<HiveUploadedAssetsAdapter>());
    }

    QVariant read(const std::function<void(BoxWriter&)>& fields)
    {
        BoxWriter writer(&store_);
        writer.writeByte(32 + HiveUploadedAssets::typeId);
        fields(writer);
        BoxReader reader(writer.data(), &store_);
        return reader.readValue();
    }

    BoxStore store_;
};

TEST_F(UploadedAssetsRecord, ReadsEmptyMissingAndTruncatedRecordsAsTheStoreDefines)
{
    const struct {
        const char* name;
        // The body is a byte for the number of fields, then a number byte and a value for each. So
        // 1, 3, "x" is one field numbered 3, and the ids, kept in field 0, read as empty.
        std::function<void(BoxWriter&)> fields;
        QStringList ids;
    } cases[] = {
        {"an empty list", [](BoxWriter& w) { w.writeByte(1); w.writeByte(0); w.writeValue(QStringList{}); }, {}},
        {"no field 0", [](BoxWriter& w) { w.writeByte(1); w.writeByte(3); w.writeValue(QStringLiteral("x")); }, {}},
        {"no fields", [](BoxWriter& w) { w.writeByte(0); }, {}},
        {"two ids", [](BoxWriter& w) { w.writeByte(1); w.writeByte(0); w.writeValue(QStringList{"a", "b"}); },
         {"a", "b"}},
    };
    for (const auto& c : cases)
        EXPECT_EQ(read(c.fields).value<HiveUploadedAssets>().uploadedAssetIds, c.ids) << c.name;

    BoxWriter whole(&store_);
    whole.writeValue(QVariant::fromValue(HiveUploadedAssets{{"a", "b"}}));
    // 1 leaves the tag alone, 3 leaves two bytes after it, and the last cut drops a single byte
    // from the end.
    for (qsizetype cut : {qsizetype(1), qsizetype(3), whole.data().size() - 1}) {
        BoxReader reader(whole.data().left(cut), &store_);
        try {
            reader.readValue();
            ADD_FAILURE() << "a record cut at " << cut << " was read";
        } catch (const BoxError& error) {
            EXPECT_STREQ(error.what(), "Not enough bytes available.") << cut;
        }
    }
}

TEST(UploadedAssets, JsonFormEscapesIds)
{
    // The quote inside b"c must come out escaped, or it would end the JSON string early.
    EXPECT_EQ((HiveUploadedAssets{{"a", "b\"c"}}).toJsonText(), QStringLiteral(R"({"uploadedAssetIds":["a","b\"c"]})"));
}

} // namespace
