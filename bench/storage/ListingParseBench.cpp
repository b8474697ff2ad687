// Peak memory of reading listing replies: bodies just under the 16 MiB reply cap made of the
// smallest elements a reader can be made to keep or walk, and a plain 1,000-entry page. Each
// reader runs in a child process of its own and reports how far above its start (the body already
// in memory) its peak went; botocore's reader of the same body (what aws and boto3 use) is the
// outer reference.
// Usage: storage_listing_parse_bench
#include "storage/RequestLimits.h"
#include "storage/S3XmlReplies.h"

#include "support/BenchProcess.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>

using namespace tessary;
using namespace tessary::test;

namespace {

struct Shape {
    const char* name;
    const char* label;
    QByteArray entry;
    bool fillToCap; // else 1,000 entries
};

const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><ListBucketResult><Name>bucket</Name>"
                        "<Prefix>photos/</Prefix><KeyCount>1000</KeyCount><MaxKeys>1000</MaxKeys>"
                        "<IsTruncated>false</IsTruncated>";
const QByteArray tail = "</ListBucketResult>";

QList<Shape> shapes()
{
    return {
        {"elements", "16 MiB of empty unknown elements", "<a/>", true},
        {"objects", "16 MiB of the smallest objects", "<Contents><Key>k</Key><LastModified>2024-01-01T00:00:00Z"
                                                      "</LastModified><Size>1</Size></Contents>", true},
        {"prefixes", "16 MiB of one-letter prefixes", "<CommonPrefixes><Prefix>p</Prefix></CommonPrefixes>", true},
        {"page", "1,000-entry page", "<Contents><Key>photos/2024/05/IMG_20240509_101530_%1.jpg</Key>"
                                     "<LastModified>2024-05-09T10:15:30.000Z</LastModified>"
                                     "<ETag>&quot;9b2cf535f27731c974343645a3985328&quot;</ETag><Size>2837461</Size>"
                                     "<StorageClass>STANDARD</StorageClass></Contents>", false},
    };
}

QByteArray body(const Shape& shape)
{
    QByteArray text = head;
    if (shape.fillToCap) {
        const qsizetype count = (bufferedReplyLimit - head.size() - tail.size()) / shape.entry.size();
        text.reserve(bufferedReplyLimit);
        for (qsizetype i = 0; i < count; ++i)
            text += shape.entry;
    } else {
        for (int i = 0; i < 1000; ++i)
            text += QString::fromLatin1(shape.entry).arg(i, 4, 10, QLatin1Char('0')).toLatin1();
    }
    return text + tail;
}

// Child: our reader of the body in `path`. Prints "<entries> <seconds> <KiB before> <peak KiB>".
int runOurs(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(path));
    const QByteArray bytes = file.readAll();
    const long before = procStatusKiB("VmRSS:");
    qsizetype entries = 0;
    const double seconds = secondsOf([&] {
        const ListObjectsV2Page page = parseListObjectsV2Page(bytes);
        entries = page.contents.size() + page.commonPrefixes.size();
    });
    std::printf("%lld %.3f %ld %ld\n", qlonglong(entries), seconds, before, procStatusKiB("VmHWM:"));
    return 0;
}

// botocore's ListObjectsV2 reader over the same file, printing the same figures.
const char* const botocoreReader = R"(
import sys, time, botocore.session, botocore.parsers
def status(field):
    for line in open('/proc/self/status'):
        if line.startswith(field):
            return int(line.split()[1])
shape = botocore.session.get_session().get_service_model('s3').operation_model('ListObjectsV2').output_shape
parser = botocore.parsers.create_parser('rest-xml')
body = open(sys.argv[1], 'rb').read()
before = status('VmRSS:')
start = time.monotonic()
parsed = parser.parse({'body': body, 'headers': {}, 'status_code': 200}, shape)
seconds = time.monotonic() - start
print(len(parsed.get('Contents', [])) + len(parsed.get('CommonPrefixes', [])), '%.3f' % seconds, before, status('VmHWM:'))
)";

QStringList runBotocore(const QString& path)
{
    const ProcessResult result =
        runProcess(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QString::fromLatin1(botocoreReader), path});
    if (result.exitCode != 0)
        qFatal("botocore failed: %s", result.err.constData());
    return QString::fromUtf8(result.out).trimmed().split(u' ');
}

void report(const char* who, const QStringList& figures, double replyMiB)
{
    const double aboveMiB = (figures.value(3).toDouble() - figures.value(2).toDouble()) / 1024;
    std::printf("  %-9s %8s entries %7.3f s  peak %7.1f MiB above the start (%5.1f x the reply)\n", who,
                qPrintable(figures.value(0)), figures.value(1).toDouble(), aboveMiB, aboveMiB / replyMiB);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("--ours"))
        return runOurs(args[2]);

    QTemporaryDir scratch;
    for (const Shape& shape : shapes()) {
        const QString path = scratch.filePath(QLatin1String(shape.name));
        const QByteArray reply = body(shape);
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly) || file.write(reply) != reply.size())
            qFatal("cannot write %s", qPrintable(path));
        file.close();
        const QStringList ours = runBenchChild({QStringLiteral("--ours"), path});
        const QStringList botocore = runBotocore(path);
        if (ours.value(0) != botocore.value(0))
            qFatal("%s: we read %s entries, botocore %s", shape.name, qPrintable(ours.value(0)), qPrintable(botocore.value(0)));
        const double replyMiB = reply.size() / 1048576.0;
        std::printf("%s: reply %.2f MiB\n", shape.label, replyMiB);
        report("ours", ours, replyMiB);
        report("botocore", botocore, replyMiB);
    }
    return 0;
}
