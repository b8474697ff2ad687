#include "core/AppDirectories.h"

#include "support/Async.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <sys/stat.h>

using namespace tessary;

namespace {

class AppDirectoriesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(home.isValid());
        qputenv("XDG_CACHE_HOME", QFile::encodeName(home.filePath("cache")));
        qputenv("XDG_DATA_HOME", QFile::encodeName(home.filePath("data")));
    }

    QString cacheFolder() const { return home.filePath("cache/tessary"); }

    static mode_t modeOf(const QString& path)
    {
        struct stat info {};
        EXPECT_EQ(::lstat(QFile::encodeName(path).constData(), &info), 0);
        return info.st_mode;
    }

    QTemporaryDir home;
};

} // namespace

TEST_F(AppDirectoriesTest, DocumentCacheIsAPrivateFolderOfTheUser)
{
    AppDirectories directories;
    test::run(initAppDirectories(directories));
    ASSERT_TRUE(directories.data && directories.temp);
    EXPECT_EQ(directories.temp->path, cacheFolder());
    EXPECT_TRUE(directories.data->path.startsWith(home.filePath("data")));
    EXPECT_TRUE(QFileInfo(directories.data->path).isDir());
    EXPECT_TRUE(S_ISDIR(modeOf(cacheFolder())));
    EXPECT_EQ(modeOf(cacheFolder()) & 0777, 0700u);

    // A second start finds it in place; wider permissions left by someone are narrowed again.
    QFile::setPermissions(cacheFolder(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner
                                             | QFile::ReadOther | QFile::ExeOther | QFile::WriteOther);
    QFile(cacheFolder() + "/kept.pdf").open(QIODevice::WriteOnly);
    AppDirectories again;
    test::run(initAppDirectories(again));
    EXPECT_EQ(modeOf(cacheFolder()) & 0777, 0700u);
    EXPECT_TRUE(QFile::exists(cacheFolder() + "/kept.pdf"));
}

TEST_F(AppDirectoriesTest, PlantedLinkIsReplacedWithoutTouchingItsTarget)
{
    QDir().mkpath(home.filePath("cache"));
    QDir().mkpath(home.filePath("victim"));
    QFile victimFile(home.filePath("victim/precious.txt"));
    ASSERT_TRUE(victimFile.open(QIODevice::WriteOnly));
    victimFile.write("keep me");
    victimFile.close();
    ASSERT_TRUE(QFile::link(home.filePath("victim"), cacheFolder()));

    AppDirectories directories;
    test::run(initAppDirectories(directories));
    EXPECT_FALSE(S_ISLNK(modeOf(cacheFolder())));
    EXPECT_TRUE(S_ISDIR(modeOf(cacheFolder())));
    EXPECT_EQ(modeOf(cacheFolder()) & 0777, 0700u);
    EXPECT_TRUE(QDir(cacheFolder()).isEmpty());
    // The link's target keeps its contents and its own permissions.
    EXPECT_TRUE(QFile::exists(home.filePath("victim/precious.txt")));
    EXPECT_NE(modeOf(home.filePath("victim")) & 0777, 0700u);
}

TEST_F(AppDirectoriesTest, AFileWhereTheFolderBelongsIsAnError)
{
    QDir().mkpath(home.filePath("cache"));
    QFile blocker(cacheFolder());
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    AppDirectories directories;
    EXPECT_THROW(test::run(initAppDirectories(directories)), AppDirectoryError);
    EXPECT_FALSE(directories.temp.has_value());
    EXPECT_TRUE(QFileInfo(cacheFolder()).isFile());
}

TEST_F(AppDirectoriesTest, SubdirectoryCreatesEveryLevelAndStaysInside)
{
    const AppDirectory base{home.filePath("base")};
    const AppDirectory nested = base.subdirectory("a/b");
    EXPECT_EQ(nested.path, home.filePath("base/a/b"));
    EXPECT_TRUE(QFileInfo(nested.path).isDir());
    EXPECT_EQ(base.subdirectory("a/b"), nested); // again: already there
    for (const char* name : {"", "/etc", "..", "../x", "a/../../x"})
        EXPECT_THROW(base.subdirectory(QString::fromLatin1(name)), AppDirectoryError) << name;

    QFile blocker(home.filePath("base/file"));
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_THROW(base.subdirectory("file/x"), AppDirectoryError);
}
