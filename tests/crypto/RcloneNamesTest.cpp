// Names encrypted here must be what rclone's crypt remote (standard names, encrypted directory
// names, base64 encoding) makes of them, and the other way round.
#include "crypto/FilenameCipher.h"
#include "crypto/KeyMaterial.h"
#include "support/TestPeers.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace tessary;
using tessary::test::Rclone;

namespace {
// rclone leaves the outer slashes alone only by accident of its own splitting; compare the core.
QString core(const QString& path)
{
    qsizetype begin = 0, end = path.size();
    while (begin < end && path[begin] == '/')
        ++begin;
    while (end > begin && path[end - 1] == '/')
        --end;
    return path.mid(begin, end - begin);
}
} // namespace

TEST(RcloneNames, MatchRcloneBothWays)
{
    const QString password = QStringLiteral("pässwörd with spaces");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Rclone rclone(password, folder.path());
    const QByteArray key = deriveRcloneKey(password.toUtf8());

    const QString paths[] = {
        QStringLiteral("file.txt"),
        QStringLiteral("dir/sub folder/file name.txt"),
        QStringLiteral("Ünïcødé/日本語/файл 📷.jpg"),
        QString(QChar(0xFEFF)) + QStringLiteral("starts with a byte-order mark"),
        QStringLiteral("/leading/and/trailing/"),
        QStringLiteral("/leading"),
        QStringLiteral("folder/"),
        QString(15, 'f'),
        QString(16, 's'),
        QString(2047, 'l'),
        QString(1023, QChar(0x00E9)) + 'x', // 2047 UTF-8 bytes of two-byte characters
    };
    for (const QString& path : paths) {
        SCOPED_TRACE(path.left(60).toStdString());
        const QString ours = encryptPathSegments(path, key);
        const QString theirs = rclone.encryptName(core(path));
        EXPECT_EQ(core(ours), theirs);
        EXPECT_EQ(rclone.decryptName(core(ours)), core(path));
        EXPECT_EQ(decryptPathSegments(theirs, key), core(path));
        EXPECT_EQ(decryptPathSegments(ours, key), path);
    }
}
