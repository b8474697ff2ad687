// Pages of the search index read from a fixture database: folders, searches and type filters,
// the page arithmetic, the sorts a query may name, the file each profile gets and its schema as
// the sqlite3 program reads it.
#include "browser/search/SearchIndex.h"

#include "core/AppDirectories.h"
#include "core/ProfileDataDirectory.h"
#include "platform/SqliteDatabase.h"
#include "support/Async.h"
#include "support/TestFiles.h"
#include "support/TestPeers.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using namespace tessary::test;
using Json = nlohmann::ordered_json;

namespace {

StorageProfile profileOf(const QString& bucket)
{
    StorageProfile profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.bucketName = bucket;
    return profile;
}

class SearchIndexQuery : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dataDir.isValid());
        directories.data = AppDirectory{dataDir.path()};
    }

    // A row as the walk writes it; a folder's type is "folder".
    void put(const StorageProfile& owner, const QString& id, const QString& name, const QString& type)
    {
        const QString parent = id.left(id.lastIndexOf(u'/', id.endsWith(u'/') ? -2 : -1) + 1);
        index.openDatabase(owner)
            .prepare(QStringLiteral("insert into entries (id, name, filePath, parent_id, type, is_folder) "
                                    "values (?, ?, ?, ?, ?, ?)"))
            .bind(id)
            .bind(name)
            .bind(id)
            .bind(parent.isEmpty() ? std::nullopt : std::optional<QString>(parent))
            .bind(type)
            .bind(std::optional<qint64>(id.endsWith(u'/') ? 1 : 0))
            .step();
    }

    void putFixture()
    {
        put(profile, "Photos/", "Photos", "folder");
        put(profile, "Photos/beach.jpg", "beach.jpg", "image");
        put(profile, "Photos/report/", "report", "folder");
        put(profile, "Photos/report/summary.pdf", "summary.pdf", "pdf");
        put(profile, "report.txt", "report.txt", "text");
        put(profile, "a_c.txt", "a_c.txt", "text");
        put(profile, "abc.txt", "abc.txt", "text");
        put(profile, "100%.txt", "100%.txt", "text");
    }

    Json page(const QueryMap& query, qint64 number = 1, const StorageProfile& owner = profileOf("bucket"))
    {
        return run(index.query(owner, number, query));
    }

    static QStringList ids(const Json& page)
    {
        QStringList result;
        for (const Json& row : page["data"])
            result.append(QString::fromStdString(row["id"].get<std::string>()));
        return result;
    }

    QTemporaryDir dataDir;
    AppDirectories directories;
    StorageProfile profile = profileOf("bucket");
    SearchIndex index{directories};
};

} // namespace

TEST_F(SearchIndexQuery, FoldersSearchesAndTypeFilters)
{
    putFixture();
    struct Case {
        const char* name;
        QueryMap query;
        QStringList expected;
    };
    const QList<Case> cases{
        {"the root, folders first", {{"orderBy", "name"}, {"orderDir", "asc"}},
         {"Photos/", "100%.txt", "a_c.txt", "abc.txt", "report.txt"}},
        {"a null folderId is the root", {{"folderId", std::nullopt}},
         {"Photos/", "100%.txt", "a_c.txt", "abc.txt", "report.txt"}},
        {"one folder", {{"folderId", "Photos/"}}, {"Photos/report/", "Photos/beach.jpg"}},
        {"folders only", {{"type", "folder"}}, {"Photos/", "Photos/report/"}},
        {"a name, not a path", {{"query", "report"}}, {"Photos/report/", "report.txt"}},
        {"any case of ASCII letters", {{"query", "PHOTOS"}}, {"Photos/"}},
        {"type and name together", {{"type", "pdf"}, {"query", "sum"}}, {"Photos/report/summary.pdf"}},
        {"a type without that name", {{"type", "image"}, {"query", "sum"}}, {}},
        {"\"_\" stands for one character", {{"query", "a_c"}}, {"a_c.txt", "abc.txt"}},
        {"\"%\" stands for any text", {{"query", "s%y"}}, {"Photos/report/summary.pdf"}},
        {"a search looks through the whole bucket", {{"folderId", "Photos/report/"}, {"query", "beach"}},
         {"Photos/beach.jpg"}},
    };
    for (const Case& c : cases) {
        const Json result = page(c.query);
        EXPECT_EQ(ids(result), c.expected) << c.name;
        EXPECT_EQ(result["current_page"], 1) << c.name;
        EXPECT_EQ(result["last_page"], 1) << c.name;
    }
    EXPECT_EQ(page({{"query", "beach"}})["data"][0].dump(),
              R"({"id":"Photos/beach.jpg","name":"beach.jpg","filePath":"Photos/beach.jpg","parent_id":"Photos/",)"
              R"("type":"image","file_size":null,"is_folder":0,"updated_at":null})");
}

TEST_F(SearchIndexQuery, AThousandRowsMakeOnePageAndOneMoreASecond)
{
    index.openDatabase(profile).transaction([&] {
        for (int i = 0; i < 1000; ++i) {
            const QString name = QStringLiteral("n%1.txt").arg(i, 4, 10, QLatin1Char('0'));
            put(profile, name, name, "text");
        }
    });
    Json first = page({});
    EXPECT_EQ(first["data"].size(), 1000u);
    EXPECT_EQ(first["last_page"], 1);

    put(profile, "zzz/", "zzz", "folder"); // last by name, first as a folder
    first = page({});
    EXPECT_EQ(first["last_page"], 2);
    ASSERT_EQ(first["data"].size(), 1000u);
    EXPECT_EQ(ids(first).first(), "zzz/");
    EXPECT_EQ(ids(first).last(), "n0998.txt");
    const Json second = page({}, 2);
    EXPECT_EQ(ids(second), QStringList{"n0999.txt"});
    EXPECT_EQ(second["current_page"], 2);
    EXPECT_EQ(second["last_page"], 2);
    EXPECT_TRUE(page({}, 3)["data"].empty());
    EXPECT_EQ(page({{"type", "text"}})["last_page"], 1); // the count uses the filter too
    EXPECT_THROW(page({}, 0), std::invalid_argument);
}

TEST_F(SearchIndexQuery, OnlyTheSortsOfTheEnumsAreAccepted)
{
    putFixture();
    for (const QueryMap& query : {QueryMap{{"orderBy", "name; delete from entries"}},
                                  QueryMap{{"orderBy", "file_size"}}, QueryMap{{"orderDir", "desc"}},
                                  QueryMap{{"orderDir", "asc, (select 1)"}}})
        EXPECT_THROW(page(query), std::invalid_argument) << query.pairs().first().second->toStdString();
    EXPECT_EQ(ids(page({{"orderBy", "name"}, {"orderDir", "asc"}})).size(), 5);
}

TEST_F(SearchIndexQuery, EachBucketHasItsFileWithTheTableAsDeclared)
{
    putFixture();
    const StorageProfile other = profileOf("other");
    put(other, "elsewhere.txt", "elsewhere.txt", "text");
    EXPECT_EQ(ids(page({}, 1, other)), QStringList{"elsewhere.txt"});
    EXPECT_EQ(ids(page({{"query", "txt"}})), QStringList({"100%.txt", "a_c.txt", "abc.txt", "report.txt"}));

    for (const StorageProfile& owner : {profile, other}) {
        const QString file = profileDataDirectory(directories.data, owner).path + "/file-entries-2.sql";
        ASSERT_TRUE(QFile::exists(file));
        const ProcessResult schema = runProcess("sqlite3", {file, ".schema entries"});
        EXPECT_EQ(schema.out.trimmed(),
                  "CREATE TABLE entries (id text primary key, name text not null, filePath text not null, parent_id "
                  "text, type text not null, file_size integer, is_folder tinyint unsigned not null, updated_at text);");
        EXPECT_EQ(runProcess("sqlite3", {file, "pragma user_version"}).out.trimmed(), "1");
    }
}

TEST_F(SearchIndexQuery, AFailedOpenIsTriedAgainAtTheNextUse)
{
    const QString blocked = dataDir.filePath(profileDirectoryKey(profile));
    writeFile(blocked, "not a folder");
    EXPECT_THROW(page({}), AppDirectoryError);
    ASSERT_TRUE(QFile::remove(blocked));
    EXPECT_EQ(page({})["data"].size(), 0u);
}
