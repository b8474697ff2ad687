#include "core/AppDirectories.h"

#include "support/Async.h"
#include "support/TestFiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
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
    static QString dataFolder() { return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation); }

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

// The data folder holds the boxes, the per-profile databases and the decrypted offline copies:
// it and every folder made in it are the user's alone, made so under the usual umask and
// narrowed when an earlier version left them open to others.
TEST_F(AppDirectoriesTest, DataFolderAndItsSubfoldersArePrivateAndWiderOnesAreNarrowed)
{
    const test::UsualUmask umask;
    AppDirectories directories;
    test::run(initAppDirectories(directories));
    ASSERT_TRUE(directories.data);
    EXPECT_EQ(directories.data->path, dataFolder());
    const AppDirectory copies = directories.data->subdirectory("profile-key/offline-files");
    for (const QString& folder : {dataFolder(), dataFolder() + "/profile-key", copies.path})
        EXPECT_EQ(test::permissionsOf(folder), 0700u) << folder.toStdString();

    for (const QString& folder : {dataFolder(), dataFolder() + "/profile-key", copies.path})
        test::setPermissions(folder, 0755);
    test::writeFile(copies.path + "/kept.pdf", "copy");
    AppDirectories again;
    test::run(initAppDirectories(again));
    EXPECT_EQ(test::permissionsOf(dataFolder()), 0700u);
    again.data->subdirectory("profile-key/offline-files");
    EXPECT_EQ(test::permissionsOf(dataFolder() + "/profile-key"), 0700u);
    EXPECT_EQ(test::permissionsOf(copies.path), 0700u);
    EXPECT_EQ(test::readFile(copies.path + "/kept.pdf"), "copy");
}

// Unlike the disposable cache, a data folder the user moved elsewhere and linked back is followed:
// the link stays, its target keeps its contents and is made private.
TEST_F(AppDirectoriesTest, ALinkedDataFolderIsFollowedAndItsTargetMadePrivate)
{
    const test::UsualUmask umask;
    const QString moved = home.filePath("other-disk/tessary-data");
    QDir().mkpath(moved);
    test::writeFile(moved + "/logs.box", "boxes");
    QDir().mkpath(QFileInfo(dataFolder()).path());
    ASSERT_TRUE(QFile::link(moved, dataFolder()));

    AppDirectories directories;
    test::run(initAppDirectories(directories));
    EXPECT_TRUE(S_ISLNK(modeOf(dataFolder())));
    EXPECT_EQ(test::permissionsOf(moved), 0700u);
    EXPECT_EQ(test::readFile(directories.data->path + "/logs.box"), "boxes");
}
