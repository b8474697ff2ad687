// The entry record's JSON and row forms, which stored transfers, database rows, the trash listing
// and received share manifests are read through.
#include "platform/JsonFields.h"
#include "transfers/RemoteEntry.h"

#include <QTimeZone>
#include <gtest/gtest.h>

using namespace tessary;
using Json = nlohmann::ordered_json;

namespace {

// Sets only the id and the type; the null members expected in the JSON below come from the fields
// left unset here.
RemoteEntry entryWith(QString id, QString type)
{
    RemoteEntry entry;
    entry.id = std::move(id);
    entry.type = std::move(type);
    return entry;
}

} // namespace

TEST(RemoteEntryJson, WritesTheStoredKeysInOrderWithFolderFromTheIdAndEveryDateInUtc)
{
    // The id ends in a slash while the type says "file". The expected is_folder is true, so the
    // flag follows the id and not the type.
    RemoteEntry folderTypedFile = entryWith(QStringLiteral("docs/"), QStringLiteral("file"));
    // Both URLs are set but missing from the expected text: toJson leaves them out even when they
    // hold a value.
    folderTypedFile.fullUrl = QStringLiteral("https://example.com/presigned");
    folderTypedFile.streamUrl = QStringLiteral("http://127.0.0.1:11551/?apiurl=x");
    // Comparing the dumped text rather than parsed values also fixes the key order, and shows that
    // unset members are written as null instead of being dropped.
    EXPECT_EQ(folderTypedFile.toJson().dump(),
              R"({"id":"docs/","name":null,"filePath":null,"file_size":null,"parent_id":null,"created_at":null,)"
              R"("updated_at":null,"type":"file","download_fingerprint":null,"is_folder":true,"lastVersionId":null,)"
              R"("deleteMarkerVersionId":null})");

    RemoteEntry fileTypedFolder = entryWith(QStringLiteral("docs/a.pdf"), QStringLiteral("folder"));
    fileTypedFolder.name = QStringLiteral("a.pdf");
    fileTypedFolder.filePath = QStringLiteral("docs/a.pdf");
    fileTypedFolder.fileSize = 12;
    fileTypedFolder.parentId = QStringLiteral("docs/");
    // Read with an offset, and made in local time: both are written as the same instant in UTC.
    fileTypedFolder.createdAt = QDateTime::fromString(QStringLiteral("2024-03-01T12:00:00.250+02:00"), Qt::ISODateWithMs);
    // 1700000000123 ms is 2023-11-14T22:13:20.123Z, which Berlin shows as 23:13:20.123. Writing
    // the local digits with a Z would therefore move the instant by an hour.
    fileTypedFolder.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000123, QTimeZone("Europe/Berlin"));
    fileTypedFolder.downloadFingerprint = QStringLiteral("fp");
    fileTypedFolder.lastVersionId = QStringLiteral("v1");
    fileTypedFolder.deleteMarkerVersionId = QStringLiteral("m1");
    EXPECT_EQ(fileTypedFolder.toJson().dump(),
              R"({"id":"docs/a.pdf","name":"a.pdf","filePath":"docs/a.pdf","file_size":12,"parent_id":"docs/",)"
              R"("created_at":"2024-03-01T10:00:00.250Z","updated_at":"2023-11-14T22:13:20.123Z","type":"folder",)"
              R"("download_fingerprint":"fp","is_folder":false,"lastVersionId":"v1","deleteMarkerVersionId":"m1"})");

    // Dates are compared as milliseconds since the epoch, because the date read back need not
    // carry the offset or zone of the original.
    const RemoteEntry back = RemoteEntry::fromJson(fileTypedFolder.toJson());
    EXPECT_EQ(back.createdAt->toMSecsSinceEpoch(), fileTypedFolder.createdAt->toMSecsSinceEpoch());
    EXPECT_EQ(back.updatedAt->toMSecsSinceEpoch(), 1700000000123);
    EXPECT_EQ(back.toJson(), fileTypedFolder.toJson());
    // A created_at of null reads back as an unset date, not as an error or an invalid date.
    EXPECT_FALSE(RemoteEntry::fromJson(folderTypedFile.toJson()).createdAt);
}

TEST(RemoteEntryJson, ReadsManifestEntriesAndDatesOfEveryZoneForm)
{
    // is_folder holds a string and "extra" is an unknown key, yet neither stops the read. The size
    // is the largest value a qint64 can hold, which a detour through double would not keep
    // exactly.
    const RemoteEntry shared = RemoteEntry::fromJson(Json::parse(
        R"({"id":"x/a.mp4","type":"video","file_size":9223372036854775807,"fullUrl":"https://s3/x?sig",)"
        R"("is_folder":"ignored","extra":[1],"created_at":"2024-03-01T12:00:00+02:00",)"
        R"("updated_at":"2024-03-01T10:00:00.123456Z","name":null})"));
    // fullUrl is accepted on reading although toJson does not write it.
    EXPECT_EQ(shared.fullUrl, "https://s3/x?sig");
    EXPECT_EQ(shared.fileSize, std::numeric_limits<qint64>::max());
    EXPECT_FALSE(shared.name);
    EXPECT_EQ(shared.createdAt->toUTC(), QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC));
    // Six fractional digits are cut to the milliseconds QDateTime holds: .123456 becomes 123.
    EXPECT_EQ(shared.updatedAt->toUTC().time().msec(), 123);

    // Earlier versions wrote local times without a zone: they read as local time.
    const RemoteEntry old = RemoteEntry::fromJson(
        Json::parse(R"({"id":"a","type":"file","updated_at":"2024-03-01T10:00:00.000"})"));
    EXPECT_EQ(*old.updatedAt, QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::LocalTime));
}

TEST(RemoteEntryJson, RejectsMembersOfTheWrongKindNamingThem)
{
    // Each pair is a document and the key its error must name. A size of 1.0 is refused although
    // it is whole, since JSON parses it as a floating number, and 9223372036854775808 is one more
    // than qint64 can hold.
    const std::vector<std::pair<const char*, const char*>> cases{
        {R"({"id":7,"type":"file"})", "id"},
        {R"({"type":"file"})", "id"},
        {R"({"id":"a","type":null})", "type"},
        {R"({"id":"a","type":"file","updated_at":"yesterday"})", "updated_at"},
        {R"({"id":"a","type":"file","created_at":1700000000})", "created_at"},
        {R"({"id":"a","type":"file","file_size":1.5})", "file_size"},
        {R"({"id":"a","type":"file","file_size":1.0})", "file_size"},
        {R"({"id":"a","type":"file","file_size":9223372036854775808})", "file_size"},
        {R"({"id":"a","type":"file","file_size":"12"})", "file_size"},
        {R"({"id":"a","type":"file","fullUrl":false})", "fullUrl"},
        {R"({"id":"a","type":"file","lastVersionId":["v"]})", "lastVersionId"},
    };
    // A document that is read without error records a failure and the loop goes on, so one run
    // reports every case that breaks.
    for (const auto& [text, key] : cases) {
        try {
            RemoteEntry::fromJson(Json::parse(text));
            ADD_FAILURE() << "read without error: " << text;
        } catch (const JsonFieldError& error) {
            EXPECT_EQ(error.key(), key) << text;
            EXPECT_NE(std::string(error.what()).find(std::string("\"") + key + "\""), std::string::npos) << error.what();
        }
    }
    // An array has no members to look up, and it still has to fail with the same error type.
    EXPECT_THROW(RemoteEntry::fromJson(Json::array()), JsonFieldError);
}

TEST(RemoteEntryJson, DatabaseRowHasTheTableColumnsAndReadsBack)
{
    RemoteEntry entry = entryWith(QStringLiteral("docs/"), QStringLiteral("folder"));
    entry.name = QStringLiteral("docs");
    entry.filePath = QStringLiteral("docs/");
    entry.createdAt = QDateTime::fromMSecsSinceEpoch(1, Qt::UTC);
    entry.updatedAt = QDateTime::fromMSecsSinceEpoch(1700000000123, Qt::UTC);
    entry.downloadFingerprint = QStringLiteral("not a column");
    // The creation time and the fingerprint set above must not appear, and is_folder is the number
    // 1 here where toJson writes true.
    EXPECT_EQ(entry.toDbRow().dump(),
              R"({"id":"docs/","name":"docs","filePath":"docs/","file_size":null,"parent_id":null,)"
              R"("updated_at":"2023-11-14T22:13:20.123Z","type":"folder","is_folder":1})");
    EXPECT_EQ(entryWith(QStringLiteral("a.txt"), QStringLiteral("text")).toDbRow()["is_folder"], 0);

    // Rows go through the same reader as JSON, so fromJson has to accept a numeric is_folder and
    // treat absent keys as unset.
    const RemoteEntry back = RemoteEntry::fromJson(entry.toDbRow());
    EXPECT_EQ(back.updatedAt, entry.updatedAt);
    EXPECT_FALSE(back.createdAt) << "rows keep no creation time";
    EXPECT_FALSE(back.downloadFingerprint);
}
