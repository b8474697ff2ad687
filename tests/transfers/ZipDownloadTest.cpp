// The ZIP download's archive: member names that cannot escape, same-named files kept apart, and
// the transfer reports of its members.
#include "storage/SorviError.h"
#include "transfers/DownloadErrors.h"
#include "transfers/TransferReporter.h"
#include "transfers/ZipDownload.h"

#include "support/TestFiles.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <zip.h>

using namespace tessary;
using namespace tessary::test;

namespace {

// mode is the upper half of an entry's external attributes, where ZIP archives written with Unix
// attributes keep the file mode.
struct ZipMember {
    QString name;
    QByteArray bytes;
    quint16 method;
    quint32 mode;
};

// Members come back in archive order, so a caller can compare them by index. A failed open records
// a test failure and returns an empty list, since EXPECT does not leave the function.
QList<ZipMember> readArchive(const QString& path)
{
    int code = 0;
    // ZIP_CHECKCONS adds libzip's consistency checks, so a malformed archive fails to open here.
    zip_t* archive = zip_open(QFile::encodeName(path).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &code);
    EXPECT_NE(archive, nullptr) << code;
    QList<ZipMember> members;
    if (!archive)
        return members;
    for (zip_int64_t i = 0; i < zip_get_num_entries(archive, 0); ++i) {
        zip_stat_t stat;
        zip_stat_index(archive, zip_uint64_t(i), 0, &stat);
        // stat.size is the uncompressed length, which fits because zip_fread delivers inflated
        // bytes when opened with flags 0.
        QByteArray bytes(qsizetype(stat.size), Qt::Uninitialized);
        zip_file_t* file = zip_fopen_index(archive, zip_uint64_t(i), 0);
        zip_fread(file, bytes.data(), stat.size);
        zip_fclose(file);
        zip_uint8_t system = 0;
        zip_uint32_t attributes = 0;
        zip_file_get_external_attributes(archive, zip_uint64_t(i), 0, &system, &attributes);
        // The name is copied into a QString before zip_close frees the archive's own string.
        // Attributes of 0x81A40000 shift to 0x81A4, which is octal 0100644.
        members.append({QString::fromUtf8(stat.name), bytes, stat.comp_method, attributes >> 16});
    }
    zip_close(archive);
    return members;
}

// ASSERT_TRUE leaves only this helper, so the calling test runs on after a failed open. The QFile
// destructor flushes and closes, so the bytes are on disk at return.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
}

TEST(ZipDownload, SameNamesStayApartAndNoMemberNameEscapes)
{
    QTemporaryDir dir;
    ZipDownloadArchive archive;
    // Each pair is a requested name and the name expected in the archive. Order matters: the
    // numbered names depend on the earlier a.txt. Clashes are judged on the whole path, so
    // dir/a.txt keeps its name beside a.txt. Backslashes count as separators and ".." segments are
    // dropped, not resolved: a\..\..\b becomes a/b, while resolving would give b.
    const QList<QPair<QString, QString>> cases = {
        {QStringLiteral("a.txt"), QStringLiteral("a.txt")},
        {QStringLiteral("a.txt"), QStringLiteral("a (1).txt")},
        {QStringLiteral("a.txt"), QStringLiteral("a (2).txt")},
        {QStringLiteral("../../evil.txt"), QStringLiteral("evil.txt")},
        {QStringLiteral("/etc/passwd"), QStringLiteral("etc/passwd")},
        {QStringLiteral("a\\..\\..\\b"), QStringLiteral("a/b")},
        {QStringLiteral(".."), QStringLiteral("file")},
        {QStringLiteral("dir/a.txt"), QStringLiteral("dir/a.txt")},
        {QStringLiteral("dir/a.txt"), QStringLiteral("dir/a (1).txt")},
    };
    for (qsizetype i = 0; i < cases.size(); ++i) {
        const QString file = dir.filePath(QString::number(i));
        // Files on disk are named by index, so repeated requested names do not overwrite each
        // other; the requested name as content ties each member to its case.
        writeFile(file, cases[i].first.toUtf8());
        EXPECT_EQ(archive.addMember(cases[i].first, file), cases[i].second) << cases[i].first.toStdString();
    }

    const QString path = dir.filePath(QStringLiteral("download_1700000000000.zip"));
    archive.writeTo(path);
    const QList<ZipMember> members = readArchive(path);
    ASSERT_EQ(members.size(), cases.size());
    for (qsizetype i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(members[i].name, cases[i].second);
        EXPECT_EQ(members[i].bytes, cases[i].first.toUtf8());
        EXPECT_EQ(members[i].method, ZIP_CM_DEFLATE);
        // The mask drops the file type bits and leaves the permissions.
        EXPECT_EQ(members[i].mode & 0777, 0644u);
    }
    // An archive is written as a new file only.
    EXPECT_THROW(archive.writeTo(path), DownloadError);
}

TEST(ZipDownload, MemberEventsReportToTheirTransfers)
{
    TransferMap map;
    ProgressThrottle throttle;
    TransferReporter reporter(map, throttle, [](const TransferChange&) {});
    // Returns a copy taken at the time of the call, so it must be called again after each event.
    // The key must be in the map.
    const auto transfer = [&map](const QString& key) { return std::get<DownloadTransfer>(*map.find(key)); };
    QTemporaryDir dir;
    const QString member = dir.filePath(QStringLiteral("member"));
    writeFile(member, "data");
    ZipDownloadArchive archive;
    RemoteEntry entry;
    entry.id = QStringLiteral("docs/a.txt");
    entry.name = QStringLiteral("a.txt");
    entry.fileSize = 4;
    for (const QString& key : {QStringLiteral("done"), QStringLiteral("cancelled"), QStringLiteral("failed")})
        reporter.add(key, DownloadTransfer(entry, key, key));

    // A finished member both completes its transfer and enters the archive, under the entry's name
    // and not its id docs/a.txt.
    onZipDownloadEvent(reporter, archive, entry, QStringLiteral("done"), member, TransferEvent::done());
    EXPECT_EQ(transfer(QStringLiteral("done")).status, TransferQueueStatus::completed);
    EXPECT_EQ(archive.memberNames(), QStringList{QStringLiteral("a.txt")});

    onZipDownloadError(reporter, QStringLiteral("cancelled"), std::make_exception_ptr(RequestCancelledError()));
    EXPECT_EQ(transfer(QStringLiteral("cancelled")).backendError->message, QStringLiteral("Download cancelled"));
    onZipDownloadError(reporter, QStringLiteral("failed"),
                       std::make_exception_ptr(DownloadStatusError(403)));
    EXPECT_EQ(transfer(QStringLiteral("failed")).backendError->message,
              QStringLiteral("Error: Exception: Error status code: 403"));
    EXPECT_EQ(transfer(QStringLiteral("failed")).status, TransferQueueStatus::error);
}

} // namespace
