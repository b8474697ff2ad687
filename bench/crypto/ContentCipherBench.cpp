// Throughput of the rclone content cipher through its streaming layers, on one core, next to
// rclone itself encrypting and decrypting the same file (rcat / cat on a crypt remote over a local
// folder). Usage: crypto_bench [size in MiB, default 256]. Peak memory is printed so that it can
// be compared with the file size: the layers hold one block, never the file.
#include "crypto/EncryptingDevice.h"
#include "crypto/FilenameCipher.h"
#include "crypto/KeyMaterial.h"
#include "crypto/RcloneDecryptor.h"
#include "crypto/RcloneEncryptor.h"
#include "support/TestPeers.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <sys/resource.h>

using namespace tessary;

namespace {

constexpr qint64 mib = 1024 * 1024;
constexpr qint64 pieceSize = mib; // what a file reader or a network reply hands over at a time

// Measures elapsed time, not processor time. Objects created inside the work are also destroyed
// inside it, so closing files is part of the result.
double seconds(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return timer.nsecsElapsed() / 1e9;
}

// Linux gives ru_maxrss in KiB, hence the division. It is the highest value since the process
// started and never falls, so a later report includes the peaks of earlier steps. Child processes
// such as rclone are not in it.
long peakRssMiB()
{
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss / 1024;
}

// Turns bytes and seconds into a rate: 256 MiB in 0.2 s print as 1280 MiB/s.
void report(const char* what, qint64 bytes, double secs)
{
    std::printf("%-44s %8.0f MiB/s  (%.3f s, peak RSS %ld MiB)\n", what, bytes / double(mib) / secs,
                secs, peakRssMiB());
}

// Repeats one random chunk until the size is reached, so the file's size does not affect the
// memory used. The last write is cut to what remains.
void writeFile(const QString& path, qint64 size)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly))
        qFatal("cannot write %s", qPrintable(path));
    const QByteArray chunk = randomBytes(int(pieceSize));
    for (qint64 written = 0; written < size; written += pieceSize)
        file.write(chunk.constData(), std::min(pieceSize, size - written));
}

// The format uses 24-byte nonces. Each call draws a new one, so no two encryptions under the same
// key share a nonce.
QByteArray nonce() { return randomBytes(24); }

// Encrypts from memory: the cipher layer alone, no I/O.
double encryptInMemory(const SecretBytes& key, qint64 size)
{
    const QByteArray piece = randomBytes(int(pieceSize));
    QByteArray out;
    // The format adds a 32-byte header and 16 bytes per 64 KiB block, at most 288 bytes for a
    // piece of 1 MiB. The spare 1024 bytes keep the buffer from growing while the clock runs.
    out.reserve(pieceSize + 1024);
    return seconds([&] {
        RcloneEncryptor encryptor(key, nonce(), size);
        for (qint64 done = 0; done < size; done += pieceSize) {
            // Setting the size to 0 keeps the reserved memory, while clear() would free it and add
            // an allocation to every round.
            out.resize(0);
            encryptor.push(QByteArrayView(piece).first(std::min(pieceSize, size - done)), out);
        }
        encryptor.finish();
    });
}

// Decrypts from memory: one encrypted body of up to 8 MiB, decrypted again and again.
double decryptInMemory(const SecretBytes& key, qint64 size)
{
    // The window bounds the memory needed: at the default 256 MiB, the same 8 MiB body is
    // decrypted 32 times. Encrypting it happens before the clock starts.
    const qint64 window = std::min<qint64>(size, 8 * mib);
    RcloneEncryptor encryptor(key, nonce(), window);
    const QByteArray body = encryptor.push(randomBytes(int(window)));
    QByteArray out;
    out.reserve(pieceSize + 1024);
    return seconds([&] {
        for (qint64 done = 0; done < size; done += window) {
            // Every body begins with its own header and nonce, so each pass needs a new decryptor.
            RcloneDecryptor decryptor(key);
            // The pieces do not line up with the encrypted blocks, which are 16 bytes longer than
            // their plain text, so blocks are split across pushes as they would be in a network
            // reply.
            for (qsizetype at = 0; at < body.size(); at += pieceSize) {
                out.resize(0);
                decryptor.push(QByteArrayView(body).sliced(at, std::min<qint64>(pieceSize, body.size() - at)), out);
            }
            out.resize(0);
            decryptor.finish(out);
        }
    });
}

// The device encrypts as it is read: each read pulls plain text from the source, which therefore
// has to be open first and outlive the device.
double encryptFile(const SecretBytes& key, const QString& from, const QString& to, qint64 size)
{
    return seconds([&] {
        QFile source(from);
        QFile target(to);
        if (!source.open(QIODevice::ReadOnly) || !target.open(QIODevice::WriteOnly))
            qFatal("cannot open the benchmark files");
        EncryptingDevice device(&source, size, key, nonce());
        QByteArray buffer(pieceSize, Qt::Uninitialized);
        qint64 n = 0;
        while ((n = device.read(buffer.data(), buffer.size())) > 0)
            target.write(buffer.constData(), n);
        // A read returns 0 at the end and a negative number on failure. Both end the loop, so they
        // are told apart here.
        if (n < 0)
            qFatal("encryption failed: %s", qPrintable(device.errorString()));
    });
}

double decryptFile(const SecretBytes& key, const QString& from)
{
    return seconds([&] {
        QFile source(from);
        QFile sink(QStringLiteral("/dev/null"));
        if (!source.open(QIODevice::ReadOnly) || !sink.open(QIODevice::WriteOnly))
            qFatal("cannot open the benchmark files");
        RcloneDecryptor decryptor(key);
        QByteArray buffer(pieceSize, Qt::Uninitialized);
        QByteArray out;
        out.reserve(pieceSize + 1024);
        qint64 n = 0;
        while ((n = source.read(buffer.data(), buffer.size())) > 0) {
            out.resize(0);
            decryptor.push(QByteArrayView(buffer).first(n), out);
            sink.write(out);
        }
        // finish can still hand over plain text, so the buffer is emptied first and written once
        // more afterwards. Otherwise the previous piece could be written twice.
        out.resize(0);
        decryptor.finish(out);
        sink.write(out);
    });
}

// The shell is needed for the redirections in the commands. Its start and that of rclone count
// towards the time, which weighs more on small sizes.
double runShell(const QString& command)
{
    return seconds([&] {
        const auto result = test::runProcess(QStringLiteral("/bin/sh"), {QStringLiteral("-c"), command},
                                             {}, QProcessEnvironment::systemEnvironment(), 600000);
        if (result.exitCode != 0)
            qFatal("%s failed: %s", qPrintable(command), result.err.constData());
    });
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const qint64 size = (argc > 1 ? QByteArray(argv[1]).toLongLong() : 256) * mib;
    QTemporaryDir folder;
    const QString password = QStringLiteral("benchmark password");
    // rclone gets the same password below and no second one, so both sides derive the same key and
    // can read each other's files.
    const SecretBytes key = deriveRcloneKey(SecretBytes(password.toUtf8()));
    // Opening a file for writing does not create its folder, so this has to exist before ours is
    // written.
    QDir().mkpath(folder.filePath(QStringLiteral("remote")));

    const QString plainFile = folder.filePath(QStringLiteral("plain.bin"));
    writeFile(plainFile, size);
    std::printf("content cipher, %lld MiB, pieces of %lld KiB, one thread\n", size / mib, pieceSize / 1024);

    const double encMem = encryptInMemory(key, size);
    report("encrypt, memory to memory (RcloneEncryptor)", size, encMem);
    const double decMem = decryptInMemory(key, size);
    report("decrypt, memory to memory (RcloneDecryptor)", size, decMem);

    // The file is stored under its encrypted name, so that rclone can find it as secret:ours.bin.
    const QString ours = folder.filePath(QStringLiteral("remote/") + encryptPathSegments("ours.bin", key));
    report("encrypt, file to /dev/null (EncryptingDevice)", size,
           encryptFile(key, plainFile, QStringLiteral("/dev/null"), size));
    // This run, which also writes to disk, is the one compared with rclone rcat, as rcat writes a
    // file too.
    const double encFile = encryptFile(key, plainFile, ours, size);
    report("encrypt, file to file (EncryptingDevice)", size, encFile);
    const double decFile = decryptFile(key, ours);
    report("decrypt, file to /dev/null (RcloneDecryptor)", size, decFile);

    // The crypt remote is defined in the environment that the shell passes on to rclone.
    qputenv("RCLONE_CONFIG_SECRET_TYPE", "crypt");
    const auto env = [&](const char* name, const QString& value) { qputenv(name, value.toUtf8()); };
    env("RCLONE_CONFIG_SECRET_REMOTE", folder.filePath(QStringLiteral("remote")));
    // rclone expects a configured password in its obscured form, not as plain text.
    env("RCLONE_CONFIG_SECRET_PASSWORD", test::Rclone::obscure(password));
    // These name settings have to match what encryptPathSegments produced, or rclone cat would not
    // find our file.
    env("RCLONE_CONFIG_SECRET_FILENAME_ENCRYPTION", QStringLiteral("standard"));
    env("RCLONE_CONFIG_SECRET_DIRECTORY_NAME_ENCRYPTION", QStringLiteral("true"));
    env("RCLONE_CONFIG_SECRET_FILENAME_ENCODING", QStringLiteral("base64"));
    // The empty configuration keeps the user's own remotes out, so only the environment defines
    // secret:.
    const double rcat = runShell("/usr/bin/rclone --config /dev/null rcat secret:theirs.bin < '" + plainFile + "'");
    report("rclone rcat, file to file", size, rcat);
    // This also checks the format: rclone fails, and ends the benchmark, if it cannot decrypt our
    // file.
    const double cat = runShell(QStringLiteral("/usr/bin/rclone --config /dev/null cat secret:ours.bin > /dev/null"));
    report("rclone cat, file to /dev/null (our file)", size, cat);

    // Here rclone's time is divided by ours, so above 1 means ours is faster: 0.5 s against 0.25 s
    // prints 2.00x.
    std::printf("ratio encrypt ours/rclone: %.2fx   decrypt ours/rclone: %.2fx\n", rcat / encFile, cat / decFile);
    // 256 MiB in 0.25 s is exactly 1024 MiB/s and counts as met. A missed target is only printed;
    // the exit status stays 0.
    std::printf("target: >= 1024 MiB/s each way in memory: encrypt %s, decrypt %s\n",
                size / double(mib) / encMem >= 1024 ? "met" : "NOT met",
                size / double(mib) / decMem >= 1024 ? "met" : "NOT met");
    return 0;
}
