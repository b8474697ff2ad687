// The search index: a rebuild over a bucket of encrypted names on the S3 test server beside
// `aws s3api list-objects-v2` of the same bucket (and our own listing alone, which the rebuild
// adds its indexing to), then a name search over a large index beside the same statements run
// by the sqlite3 program on the same file. Run under scripts/with-test-peers.
// Usage: search_index_bench [number of keys, default 10000] [number of rows, default 100000]
#include "browser/search/SearchIndex.h"
#include "core/AppDirectories.h"
#include "platform/Preferences.h"
#include "platform/SqliteDatabase.h"
#include "storage/RemotePath.h"
#include "storage/S3ClientFactory.h"
#include "storage/S3Listings.h"

#include "support/Async.h"
#include "support/BenchProcess.h"
#include "support/DownloadPeers.h"
#include "support/ListingsPeers.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>

using namespace tessary;
using namespace tessary::test;

namespace {

constexpr int walkRounds = 3;
constexpr int queryRounds = 10;
constexpr int folderCount = 100;
const QString searchedText = QStringLiteral("IMG_04");

qint64 rowCount(SearchIndex& index, const StorageProfile& profile)
{
    SqliteStatement count = index.openDatabase(profile).prepare(QStringLiteral("select count(*) from entries"));
    count.step();
    return count.number(0).value_or(0);
}

qsizetype listedObjects(const StorageProfile& profile)
{
    qsizetype objects = 0;
    for (const ListObjectsResult& page :
         run(collect(listAllObjects(createS3Client(profile), profile.bucketName, QString()))))
        objects += page.objects.size();
    return objects;
}

// The rebuild against the listing alone and aws, rounds alternating so a drift of the server's
// speed weighs on all three.
void benchRebuild(SearchIndex& index, int count)
{
    const S3Peer peer = S3Peer::get();
    const QString bucket = peer.freshBucket();
    StorageProfile profile = downloadProfile(peer, bucket, true);
    profile.filepathEncryptionEnabled = true;
    QStringList keys;
    for (int i = 0; i < count; ++i)
        keys.append(encryptRemotePath(
            QStringLiteral("Camera roll/%1/IMG_%2.jpg").arg(i % folderCount, 3, 10, QLatin1Char('0')).arg(i, 6, 10, QLatin1Char('0')),
            profile));
    std::fprintf(stderr, "putting %d keys...\n", count);
    putObjectsUnsigned(peer, bucket, keys);

    double listSecs = 1e9;
    double rebuildSecs = 1e9;
    double awsSecs = 1e9;
    for (int round = 0; round < walkRounds; ++round) {
        qsizetype listed = 0;
        listSecs = std::min(listSecs, secondsOf([&] { listed = listedObjects(profile); }));
        if (listed != count)
            qFatal("listed %lld of %d keys", qlonglong(listed), count);
        rebuildSecs = std::min(rebuildSecs, secondsOf([&] { run(index.rebuild(profile)); }));
        if (rowCount(index, profile) != count + folderCount + 1)
            qFatal("the index holds %lld rows, not %d", rowCount(index, profile), count + folderCount + 1);
        awsSecs = std::min(awsSecs, secondsOf([&] { awsListObjects(peer, bucket); }));
    }
    std::printf("rebuild over %d encrypted keys in %d folders on the S3 test server, best of %d rounds\n", count,
                folderCount + 1, walkRounds);
    std::printf("listAllObjects alone            %7.3f s  %8.0f keys/s\n", listSecs, count / listSecs);
    std::printf("SearchIndex rebuild             %7.3f s  %8.0f keys/s\n", rebuildSecs, count / rebuildSecs);
    std::printf("aws s3api list-objects-v2       %7.3f s  (one process, all pages)\n", awsSecs);
    std::printf("rebuild / aws listing: %.2f   rebuild / our listing: %.2f\n", rebuildSecs / awsSecs,
                rebuildSecs / listSecs);
    std::fflush(stdout); // kept should the search part end the program
}

// Fills the index with image rows in 1000 folders; returns how many names hold the searched text
// (counted here, not by SQL), which the search's page is checked against.
qint64 fillIndex(SearchIndex& index, const StorageProfile& profile, int rows)
{
    qint64 matching = 0;
    SqliteDatabase& database = index.openDatabase(profile);
    database.transaction([&] {
        SqliteStatement insert = database.prepare(QStringLiteral(
            "insert into entries (id, name, filePath, parent_id, type, file_size, is_folder, updated_at) "
            "values (?, ?, ?, ?, 'image', 123456, 0, '2024-01-01T00:00:00.000Z')"));
        for (int i = 0; i < rows; ++i) {
            const QString folder = QStringLiteral("Photos/%1/").arg(i % 1000, 3, 10, QLatin1Char('0'));
            const QString name = QStringLiteral("IMG_%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
            insert.bind(folder + name).bind(name).bind(folder + name).bind(folder).step();
            insert.reset();
            matching += name.contains(searchedText, Qt::CaseInsensitive) ? 1 : 0;
        }
    });
    return matching;
}

// The statements of SearchIndex::query for the searched text, with its value written in, and the
// time sqlite3 reports for running them (its ".timer"), best of the rounds; also the whole
// process's time.
std::pair<double, double> sqliteCliSeconds(const QString& file)
{
    const QString like = QStringLiteral("'%") + searchedText + QStringLiteral("%'");
    const QByteArray script = ".timer on\n.output /dev/null\n"
                              "select * from entries where 1=1  and name like "
        + like.toUtf8()
        + " order by is_folder desc, name asc limit 1000 offset 0;\n"
          "SELECT COUNT(*) FROM entries where 1=1  and name like "
        + like.toUtf8() + ";\n";
    static const QRegularExpression runTime(QStringLiteral("Run Time: real ([0-9.]+)"));
    double statements = 1e9;
    double process = 1e9;
    for (int round = 0; round < queryRounds; ++round) {
        ProcessResult result;
        process = std::min(process, secondsOf([&] { result = runProcess(QStringLiteral("sqlite3"), {file}, script); }));
        if (result.exitCode != 0)
            qFatal("sqlite3 failed: %s", result.err.constData());
        double total = 0;
        int found = 0;
        for (auto match = runTime.globalMatch(QString::fromUtf8(result.out + result.err)); match.hasNext(); ++found)
            total += match.next().captured(1).toDouble();
        if (found != 2)
            qFatal("sqlite3 reported %d run times", found);
        statements = std::min(statements, total);
    }
    return {statements, process};
}

void benchQuery(SearchIndex& index, const AppDirectories& directories, int rows)
{
    StorageProfile profile;
    profile.host = QStringLiteral("127.0.0.1");
    profile.bucketName = QStringLiteral("search-bench");
    std::fprintf(stderr, "filling an index of %d rows...\n", rows);
    const qint64 matching = fillIndex(index, profile, rows);
    const QueryMap query{{QStringLiteral("orderBy"), QStringLiteral("name")}, {QStringLiteral("page"), QStringLiteral("1")},
                         {QStringLiteral("orderDir"), QStringLiteral("asc")}, {QStringLiteral("perPage"), QStringLiteral("1000")},
                         {QStringLiteral("query"), searchedText}};
    double ours = 1e9;
    nlohmann::ordered_json page;
    for (int round = 0; round < queryRounds; ++round)
        ours = std::min(ours, secondsOf([&] { page = run(index.query(profile, 1, query)); }));
    const qint64 expectedRows = std::min<qint64>(matching, 1000);
    if (qint64(page["data"].size()) != expectedRows || page["last_page"] != std::max<qint64>(1, (matching + 999) / 1000))
        qFatal("the first page holds %zu rows of %lld pages; %lld names match", page["data"].size(),
               qlonglong(page["last_page"].get<qint64>()), qlonglong(matching));
    const QString file = directories.data->path + u'/' + profileDirectoryKey(profile) + QStringLiteral("/file-entries-2.sql");
    const auto [cliStatements, cliProcess] = sqliteCliSeconds(file);

    std::printf("name search \"%s\" over %d rows (page 1 of %lld), best of %d rounds\n", qPrintable(searchedText), rows,
                qlonglong(page["last_page"].get<qint64>()), queryRounds);
    std::printf("SearchIndex::query              %7.4f s\n", ours);
    std::printf("sqlite3, its .timer             %7.4f s  (whole process %.4f s)\n", cliStatements, cliProcess);
    std::printf("query / sqlite3 statements: %.2f (sqlite3's timer has millisecond steps)\n", ours / cliStatements);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    const int keys = args.size() > 1 ? args[1].toInt() : 10000;
    const int rows = args.size() > 2 ? args[2].toInt() : 100000;

    QTemporaryDir data;
    if (!data.isValid())
        qFatal("no temporary folder");
    AppDirectories directories;
    directories.data = AppDirectory{data.path()};
    MemoryPreferences preferences; // the rebuild's refresh time
    Preferences::setInstanceForTesting(&preferences);
    SearchIndex index(directories);

    benchRebuild(index, keys);
    benchQuery(index, directories, rows);
    Preferences::setInstanceForTesting(nullptr);
    return 0;
}
