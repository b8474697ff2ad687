// The entry cache keeps entry values by id; the page state travels as JSON between a listing and
// the browser state.
#include "browser/listing/EntryCache.h"
#include "browser/listing/PageInfo.h"
#include "platform/JsonFields.h"

#include <gtest/gtest.h>

using namespace tessary;
using Json = nlohmann::ordered_json;

// Lookups answer with an optional, empty for an unknown id, while put hands back the entry it was
// given.
TEST(EntryCache, PutReplacesByIdAndGetFindsOnlyStoredIds)
{
    EntryCache cache;
    RemoteEntry entry;
    entry.id = QStringLiteral("a/v.mp4");
    entry.type = QStringLiteral("video");
    EXPECT_FALSE(cache.get(entry.id));
    EXPECT_EQ(cache.put(entry.id, entry), entry);

    RemoteEntry streaming = entry;
    streaming.streamUrl = QStringLiteral("http://127.0.0.1:11551/?apiurl=x");
    cache.put(entry.id, streaming);
    EXPECT_EQ(cache.get(entry.id), streaming);
    // The second put used the same id, so it replaced the first entry and did not add one.
    EXPECT_EQ(cache.entries().size(), 1);
    // The lookup is exact: "a/" is only the beginning of the stored id "a/v.mp4".
    EXPECT_FALSE(cache.get(QStringLiteral("a/")));
    cache.clear();
    EXPECT_FALSE(cache.get(entry.id));
}

TEST(PageInfo, JsonFormBothWaysAndMembersOfTheWrongKind)
{
    // Unset members are written as null and not left out. The texts can be compared because
    // ordered_json keeps the order of insertion.
    EXPECT_EQ(PageInfo{}.toJson().dump(),
              R"({"current_page":null,"last_page":null,"continuation_token":null,"has_next":null})");
    const PageInfo remote{std::nullopt, std::nullopt, QStringLiteral("t/1+="), true};
    EXPECT_EQ(remote.toJson().dump(),
              R"({"current_page":null,"last_page":null,"continuation_token":"t/1+=","has_next":true})");
    EXPECT_EQ(PageInfo::fromJson(remote.toJson()), remote);
    // A member missing from the input reads like a null one, so older or shorter objects are
    // accepted.
    EXPECT_EQ(PageInfo::fromJson(Json::parse(R"({"current_page":2,"last_page":5})")), (PageInfo{2, 5, {}, {}}));
    EXPECT_EQ(PageInfo::fromJson(Json::object()), PageInfo{});

    // A string for a boolean, a fraction for an integer and a number for a string must each throw,
    // with an error that names a key.
    for (const char* bad : {R"({"has_next":"true"})", R"({"current_page":1.5})", R"({"continuation_token":3})"}) {
        try {
            PageInfo::fromJson(Json::parse(bad));
            ADD_FAILURE() << bad;
        } catch (const JsonFieldError& error) {
            EXPECT_FALSE(error.key().isEmpty()) << bad;
        }
    }
}
