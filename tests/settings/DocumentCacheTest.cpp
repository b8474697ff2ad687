#include "core/DocumentCache.h"
#include "support/Async.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

void writeFile(const QString& path, qint64 size)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(QByteArray(size, 'x'));
}

// A cache folder holding files at several depths, an empty folder, and links to files and
// folders both outside and inside it. Only the regular files inside count: 10 + 200 + 3000.
struct CacheFixture {
    QTemporaryDir root;
    QString cache = root.filePath(QStringLiteral("cache"));
    QString outside = root.filePath(QStringLiteral("outside"));
    static constexpr qint64 filesInside = 10 + 200 + 3000;

    CacheFixture()
    {
        writeFile(cache + "/a.pdf", 10);
        writeFile(cache + "/previews/b.jpg", 200);
        writeFile(cache + "/previews/deeper/.c", 3000);
        QDir().mkpath(cache + "/empty");
        writeFile(outside + "/big.bin", 1 << 20);
        writeFile(outside + "/folder/inner.bin", 5000);
        QFile::link(outside + "/big.bin", cache + "/big-link");
        QFile::link(outside + "/folder", cache + "/previews/folder-link");
        QFile::link(cache + "/a.pdf", cache + "/a-link");
    }
};

} // namespace

TEST(DocumentCache, sizeCountsRegularFilesInsideOnly)
{
    CacheFixture fixture;
    EXPECT_EQ(cacheDirectorySize(fixture.cache), CacheFixture::filesInside);
    // The same walk on the worker thread.
    EXPECT_EQ(test::run(measureCacheDirectory(fixture.cache)), CacheFixture::filesInside);
}

TEST(DocumentCache, sizeOfMissingOrEmptyFolderIsZero)
{
    QTemporaryDir root;
    QDir().mkpath(root.filePath("empty"));
    EXPECT_EQ(cacheDirectorySize(root.filePath("missing")), 0);
    EXPECT_EQ(cacheDirectorySize(root.filePath("empty")), 0);
    EXPECT_EQ(test::run(measureCacheDirectory(root.filePath("missing"))), 0);
}

TEST(DocumentCache, sizeOfLinkedCacheFolderIsZero)
{
    // The cache folder itself is never a link; if it were one, what it points at is not measured.
    CacheFixture fixture;
    const QString link = fixture.root.filePath("cache-link");
    ASSERT_TRUE(QFile::link(fixture.outside, link));
    EXPECT_EQ(cacheDirectorySize(link), 0);
}

TEST(DocumentCache, clearDeletesEntriesKeepsFolderAndLinkTargets)
{
    CacheFixture fixture;
    clearCacheDirectory(fixture.cache);

    EXPECT_TRUE(QFileInfo(fixture.cache).isDir());
    EXPECT_TRUE(QDir(fixture.cache).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot).isEmpty());
    // Links went, the files and folders they pointed at stay.
    EXPECT_EQ(QFileInfo(fixture.outside + "/big.bin").size(), 1 << 20);
    EXPECT_TRUE(QFileInfo::exists(fixture.outside + "/folder/inner.bin"));
    EXPECT_EQ(cacheDirectorySize(fixture.cache), 0);
}

TEST(DocumentCache, clearOfMissingFolderDoesNothing)
{
    QTemporaryDir root;
    EXPECT_NO_THROW(clearCacheDirectory(root.filePath("missing")));
    EXPECT_FALSE(QFileInfo::exists(root.filePath("missing")));
}
