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

// One cryptdecode run for many names (each run costs rclone's start-up and key derivation). It
// prints "<input> \t <output>" per name and exits 0 even when a name fails, so the lines are read.
QStringList cryptdecode(const Rclone& rclone, const QStringList& names, bool reverse)
{
    constexpr qsizetype maxNamesPerRun = 10; // rclone's own limit
    QStringList outputs;
    for (qsizetype from = 0; from < names.size(); from += maxNamesPerRun) {
        QStringList args = {QStringLiteral("cryptdecode")};
        if (reverse)
            args.append(QStringLiteral("--reverse"));
        args.append(QStringLiteral("secret:"));
        const auto result = rclone.run(args + names.mid(from, maxNamesPerRun));
        for (const QString& line : QString::fromUtf8(result.out).split(u'\n', Qt::SkipEmptyParts)) {
            const qsizetype tab = line.lastIndexOf(QStringLiteral(" \t "));
            outputs.append(tab < 0 ? line : line.mid(tab + 3));
        }
        EXPECT_EQ(result.exitCode, 0) << result.err.left(300).toStdString();
    }
    return outputs;
}
} // namespace

TEST(RcloneNames, MatchRcloneBothWays)
{
    const QString password = QStringLiteral("pässwörd with spaces");
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const Rclone rclone(password, folder.path());
    const SecretBytes key = deriveRcloneKey(SecretBytes(password.toUtf8()));

    const QStringList paths = {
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
    QStringList cores;
    for (const QString& path : paths)
        cores.append(core(path));
    const QStringList theirs = cryptdecode(rclone, cores, true);
    QStringList ours;
    for (const QString& path : paths)
        ours.append(encryptPathSegments(path, key));
    QStringList oursCores;
    for (const QString& path : ours)
        oursCores.append(core(path));
    const QStringList theirPlain = cryptdecode(rclone, oursCores, false);
    ASSERT_EQ(theirs.size(), cores.size());
    ASSERT_EQ(theirPlain.size(), cores.size());

    for (qsizetype i = 0; i < cores.size(); ++i) {
        SCOPED_TRACE(paths[i].left(60).toStdString());
        EXPECT_EQ(oursCores[i], theirs[i]);
        EXPECT_EQ(theirPlain[i], cores[i]);
        EXPECT_EQ(decryptPathSegments(theirs[i], key), cores[i]);
        EXPECT_EQ(decryptPathSegments(ours[i], key), paths[i]);
    }
}
