// The pair key and logger name against Python's hashlib, over plain and unicode paths.
#include "support/TestPeers.h"
#include "sync/SyncFolder.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using namespace tessary;

namespace {

// Reads a JSON list of [local, remote] pairs and prints a list of hex digests in the same order.
// Each path is hashed on its own first, so the outer hash covers two 32-byte halves and text moved
// from one path to the other changes the key.
const char* const pairKeyOracle = R"(
import hashlib, json, sys
pairs = json.load(sys.stdin)
print(json.dumps([hashlib.sha256(hashlib.sha256(l.encode()).digest() + hashlib.sha256(r.encode()).digest()).hexdigest()
                  for l, r in pairs]))
)";

} // namespace

TEST(SyncPairKey, isTheDigestOfBothPathDigestsAndNamesTheLogger)
{
    const QList<std::pair<QString, QString>> pairs{
        {"/home/u/docs", "docs/"},
        {"/home/u/docs", "/"},
        {"", ""},
        {"/home/ü/Résumé 日本", "Фото/😀/"},
        {"/home/u/docs/", "docs/"}, // a trailing "/" is another pair
    };
    nlohmann::json input = nlohmann::json::array();
    // As input is an array, the two strings go in as one inner array, which the script unpacks as
    // l and r.
    for (const auto& [local, remote] : pairs)
        input.push_back({local.toStdString(), remote.toStdString()});
    const test::ProcessResult oracle = test::runProcess(QStringLiteral("/usr/bin/python3"),
                                                        {QStringLiteral("-c"), QString::fromLatin1(pairKeyOracle)},
                                                        QByteArray::fromStdString(input.dump()));
    ASSERT_EQ(oracle.exitCode, 0) << oracle.err.toStdString();
    const nlohmann::json expected = nlohmann::json::parse(oracle.out.toStdString());
    // Guards the indexing of expected in the loop below.
    ASSERT_EQ(expected.size(), size_t(pairs.size()));

    for (qsizetype i = 0; i < pairs.size(); ++i) {
        SyncFolder folder;
        folder.localPath = pairs[i].first;
        folder.remotePath = pairs[i].second;
        const QString key = QString::fromStdString(expected[size_t(i)].get<std::string>());
        EXPECT_EQ(syncPairKey(folder), key) << i;
        EXPECT_EQ(syncLoggerName(folder), "sync-" + key.left(10)) << i;
        // Five characters of "sync-" and ten of the key make 15, whatever the length of the paths.
        EXPECT_EQ(syncLoggerName(folder).size(), 15) << i;
    }
}
