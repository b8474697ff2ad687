// The bootstrap records: where the reader finds the data, what fails the whole read, how the
// config indexes what it read, and each record's way back to JSON.
#include "account/BootstrapConfig.h"

#include "core/AboutPage.h"
#include "support/KeyText.h"

#include <gtest/gtest.h>

using namespace tessary;
using Json = nlohmann::ordered_json;

namespace {

Json locale(const char* language, const char* name = "English")
{
    return Json{{"id", 1}, {"name", name}, {"language", language},
                {"created_at", "2022-09-17T16:04:01.000000Z"}, {"updated_at", "2022-09-17T16:46:12.000000Z"}};
}

Json menuSection(const char* name, const char* label)
{
    return Json{{"name", name}, {"items", Json::array({Json{{"label", label}, {"action", "https://example.com/"}}})}};
}

// The config as the start-up loader fills it from a payload.
BootstrapConfig loaded(const Json& payload)
{
    const BootstrapData data = BootstrapData::fromResponse(payload);
    BootstrapConfig config;
    config.indexLocales(data.locales);
    config.indexMenus(data.menus);
    return config;
}

} // namespace

TEST(BootstrapConfig, ReadsAndIndexesPayloads)
{
    Json withNullLine = locale("de", "Deutsch");
    withNullLine["lines"] = Json{{"hello", "Hallo"}, {"gone", nullptr}, {"bye", "Tschüss"}};
    struct Case {
        const char* name;
        Json payload;
        QStringList languages;
        std::optional<QString> menuName; // of the section at "aboutSection"
        QHash<QString, QString> lines;   // of the first language
    };
    const Case cases[] = {
        {"\"boostrapData\" wins over \"data\"",
         Json{{"boostrapData", Json{{"locales", Json::array({locale("pl")})}}},
              {"data", Json{{"locales", Json::array({locale("fr")})}}}},
         {"pl"}, std::nullopt, {}},
        {"\"data\" without \"boostrapData\"", Json{{"status", "ok"}, {"data", Json{{"locales", Json::array({locale("fr")})}}}},
         {"fr"}, std::nullopt, {}},
        {"neither: the object itself", Json{{"locales", Json::array({locale("en")})}, {"themes", Json::object()}}, {"en"},
         std::nullopt, {}},
        {"two menu sections leave the second",
         Json{{"menus", Json::array({menuSection("first", "a"), menuSection("second", "b")})}}, {}, QStringLiteral("second"), {}},
        {"a null line keeps the others", Json{{"locales", Json::array({withNullLine})}}, {"de"}, std::nullopt,
         {{"hello", "Hallo"}, {"bye", QStringLiteral("Tschüss")}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const BootstrapConfig config = loaded(c.payload);
        EXPECT_EQ(QStringList(config.locales.keyBegin(), config.locales.keyEnd()), c.languages);
        ASSERT_EQ(config.menus.contains(BootstrapMenuSection::aboutSection), c.menuName.has_value());
        EXPECT_EQ(config.menus.size(), c.menuName ? 1 : 0);
        if (c.menuName) {
            EXPECT_EQ(config.menus.value(BootstrapMenuSection::aboutSection).name, c.menuName);
        }
        if (!c.languages.isEmpty()) {
            EXPECT_EQ(config.locales.value(c.languages.first()).lines, c.lines);
        }
    }
}

TEST(BootstrapConfig, AMismatchFailsTheWholeRead)
{
    Json noName = locale("en");
    noName.erase("name");
    Json numericLanguage = locale("en");
    numericLanguage["language"] = 7;
    Json userWithoutDates{{"id", 3}, {"email", "ann@example.com"}};
    Json itemsNotAList{{"items", "none"}};
    for (const Json& payload : {Json{{"locales", Json::array({locale("fr"), noName})}},
                                Json{{"locales", Json::array({numericLanguage})}},
                                Json{{"user", userWithoutDates}, {"locales", Json::array({locale("fr")})}},
                                Json{{"menus", Json::array({itemsNotAList})}}}) {
        SCOPED_TRACE(payload.dump());
        EXPECT_THROW(BootstrapData::fromResponse(payload), BootstrapFormatError);
    }
}

TEST(BootstrapConfig, EachRecordSurvivesAJsonRoundTrip)
{
    // A sparse user writes every key, the unset ones as null.
    const Json sparse{{"created_at", "2022-09-17T16:04:01.000Z"}, {"updated_at", "2022-09-18T08:00:00.250Z"}};
    const Json sparseWritten = BootstrapUser::fromJson(sparse).toJson();
    EXPECT_EQ(sparseWritten.size(), 17u);
    EXPECT_TRUE(sparseWritten["access_token"].is_null());
    EXPECT_TRUE(sparseWritten["email_verified_at"].is_null());
    EXPECT_EQ(sparseWritten["created_at"], "2022-09-17T16:04:01.000Z");

    const Json full{{"id", 42},
                    {"available_space", 1073741824},
                    {"username", "ann"},
                    {"first_name", "Ann"},
                    {"last_name", "Lee"},
                    {"gender", "f"},
                    {"email", "ann@example.com"},
                    {"language", "en"},
                    {"country", "PL"},
                    {"timezone", "Europe/Warsaw"},
                    {"avatar", "https://example.com/a.png"},
                    {"display_name", "Ann L."},
                    {"access_token", "token-of-the-bootstrap-user"},
                    {"fcm_token", "fcm"},
                    {"created_at", "2022-09-17T16:04:01.000Z"},
                    {"updated_at", "2022-09-18T08:00:00.250Z"},
                    {"email_verified_at", "2022-09-17T17:00:00.000Z"}};
    const BootstrapUser user = BootstrapUser::fromJson(full);
    EXPECT_EQ(test::keyText(user.accessToken), QStringLiteral("token-of-the-bootstrap-user"));
    EXPECT_EQ(user.toJson(), full);

    // A locale and a menu section, written and read back; an item's icon is written but never read.
    const Json localeJson{{"id", 1},
                          {"name", "English"},
                          {"created_at", "2022-09-17T16:04:01.000Z"},
                          {"updated_at", "2022-09-17T16:46:12.000Z"},
                          {"language", "en"},
                          {"lines", Json{{"hello", "Hello"}}}};
    const BootstrapLocale readLocale = BootstrapData::fromResponse(Json{{"locales", Json::array({localeJson})}}).locales->first();
    EXPECT_EQ(readLocale.toJson(), localeJson); // keys in this order

    BootstrapMenuSection section;
    section.name = QStringLiteral("About");
    section.items = {BootstrapMenuItem{QStringLiteral("Website"), QStringLiteral("https://example.com"), QStringLiteral("public")},
                     BootstrapMenuItem{}};
    const Json sectionJson = section.toJson();
    EXPECT_EQ(sectionJson,
              (Json{{"position", "aboutSection"},
                    {"items", Json::array({Json{{"label", "Website"}, {"action", "https://example.com"}, {"icon", "public"}},
                                           Json{{"label", nullptr}, {"action", nullptr}, {"icon", nullptr}}})},
                    {"name", "About"}}));
    const BootstrapMenuSection readSection = BootstrapData::fromResponse(Json{{"menus", Json::array({sectionJson})}}).menus->first();
    EXPECT_EQ(readSection.position, BootstrapMenuSection::aboutSection);
    EXPECT_EQ(readSection.name, section.name);
    ASSERT_EQ(readSection.items.size(), 2);
    EXPECT_EQ(readSection.items[0].label, QStringLiteral("Website"));
    EXPECT_EQ(readSection.items[0].action, QStringLiteral("https://example.com"));
    EXPECT_FALSE(readSection.items[0].icon);
}

// The About page's link entries and the bootstrap menu items live in one program, as in the app
// library: reading, copying and dropping menu items must not run the other record's code.
TEST(BootstrapConfig, MenuItemsReadBesideTheAboutPageEntries)
{
    const QList<MenuItemRecord> about = aboutLinkEntries();
    ASSERT_FALSE(about.isEmpty());
    Json sections = Json::array();
    for (int i = 0; i < 3; ++i)
        sections.push_back(menuSection("links", "Website"));
    BootstrapConfig config = loaded(Json{{"menus", sections}});
    const BootstrapConfig copy = config;
    config.menus.clear();
    ASSERT_EQ(copy.menus.value(BootstrapMenuSection::aboutSection).items.size(), 1);
    EXPECT_EQ(copy.menus.value(BootstrapMenuSection::aboutSection).items.first().label, QStringLiteral("Website"));
    EXPECT_EQ(about.first().label, aboutLinkEntries().first().label);
}
