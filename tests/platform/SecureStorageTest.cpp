/*
 * Runs the keyring-backed secure storage against a real Secret Service on the session bus, plus
 * the in-memory store that can replace it. The plain round trips run in this process, and a direct
 * D-Bus search counts the stored items, which the storage calls alone could not show. A locked
 * keyring, an absent bus and an absent service are set up around a helper child process, whose
 * printed lines and exit code are compared with the expected error texts. The last test swaps the
 * process-wide storage instance and puts it back, because that instance is shared state.
 */
#include "platform/SecureRandom.h"
#include "platform/SecureStorage.h"
#include "PlatformTestHelper.h"
#include "support/Async.h"

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QElapsedTimer>
#include <gtest/gtest.h>

using namespace tessary;

namespace {

// Tests share the keyring of scripts/with-test-peers with other test programs, so they use a
// service of their own and a fresh key each.
const QString testService = QStringLiteral("TessaryPlatformTest");

// Six random bytes become twelve hex digits, so a key looks like "roundTrip-" followed by those
// digits. An entry left behind by an aborted run is then practically never met again.
QString freshKey(const QString& prefix)
{
    return prefix + QLatin1Char('-') + QString::fromLatin1(SecureRandom::bytes(6).toHex());
}

// The unlocked Secret Service items stored under service and key.
int storedItemCount(const QString& key)
{
    using Attributes = QMap<QString, QString>;
    // Qt D-Bus can only marshal a string-to-string map after its type is registered. Registering
    // it again on later calls does no harm.
    qDBusRegisterMetaType<Attributes>();
    QDBusMessage search = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("SearchItems"));
    // These two attributes must match the ones the storage under test writes, or the count would
    // be 0 even for an existing item.
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), testService}, {QStringLiteral("user"), key}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search);
    // A failed search throws instead of counting as 0, which would let the check after a removal
    // pass for the wrong reason.
    if (reply.type() != QDBusMessage::ReplyMessage)
        throw std::runtime_error(("SearchItems failed: " + reply.errorMessage()).toStdString());
    // SearchItems answers with two lists, unlocked items first and locked ones second. Only the
    // first is counted, so an item in a locked keyring would not show up here.
    return int(qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(0)).size());
}

// Empty parts are skipped, so the line break after the last line adds no entry: "done\nlocked\n"
// gives exactly two lines.
QStringList outputLines(const test::ProcessResult& result)
{
    return QString::fromUtf8(result.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(SecureStorage, writesReadsOverwritesAndDeletesInTheSystemKeyring)
{
    KeychainSecureStorage storage(testService);
    const QString key = freshKey(QStringLiteral("roundTrip"));

    // A key that was never written reads as an empty optional, not as an error.
    EXPECT_EQ(test::run(storage.read(key)), std::nullopt);
    test::run(storage.write(key, QStringLiteral("first")));
    EXPECT_EQ(test::run(storage.read(key)), QStringLiteral("first"));

    // The value mixes quotes, a line break, characters of two, three and four UTF-8 bytes and a
    // run of 5000 letters, so a wrong encoding or a shortened value shows up in the comparison
    // below.
    const QString second = QStringLiteral("{\"profiles\": [\"ä€😀\"],\n\"long\": \"%1\"}").arg(QString(5000, QLatin1Char('x')));
    test::run(storage.write(key, second));
    EXPECT_EQ(test::run(storage.read(key)), second);
    // Reading back cannot reveal a leftover duplicate, since it returns a single value, so the
    // items are counted on the bus.
    EXPECT_EQ(storedItemCount(key), 1) << "an overwrite must replace the item, not add one";

    test::run(storage.remove(key));
    EXPECT_EQ(test::run(storage.read(key)), std::nullopt);
    EXPECT_EQ(storedItemCount(key), 0);
    // The key was removed just above, so this second removal meets nothing to delete.
    EXPECT_NO_THROW(test::run(storage.remove(key))) << "removing a missing key is not an error";
}

TEST(SecureStorage, keysOfDifferentServicesDoNotMix)
{
    KeychainSecureStorage ours(testService);
    KeychainSecureStorage other(testService + QStringLiteral("-other"));
    const QString key = freshKey(QStringLiteral("services"));
    test::run(ours.write(key, QStringLiteral("ours")));
    // The same key is looked up while the first service still holds a value for it, so only the
    // service name can keep the two apart.
    EXPECT_EQ(test::run(other.read(key)), std::nullopt);
    // The keyring outlives this program, so the entry has to be taken out again.
    test::run(ours.remove(key));
}

// The shared keyring of the test run must stay unlocked for the other test programs, so the locked
// keyring lives in a D-Bus session and keyring of its own, in a child process.
TEST(SecureStorage, aLockedKeyringFailsEveryCallQuicklyWithAClearError)
{
    QTemporaryDir home;
    // With "bash -c", the argument after the script becomes $0, here the path of the helper. "set
    // -e" ends the script when the setup fails, while "|| true" lets it go on after the calls that
    // are expected to exit with code 3. The value "first" is written before the lock, so the later
    // calls meet an item that exists.
    const QString script = QStringLiteral(R"(
        set -e
        printf %s pw | gnome-keyring-daemon --unlock --components=secrets >/dev/null
        "$0" keyring write Svc kept first
        "$0" keyring-lock
        "$0" keyring read Svc kept || true
        "$0" keyring write Svc kept second || true
        "$0" keyring remove Svc kept || true
        "$0" keyring read Svc neverWritten || true
    )");
    QElapsedTimer clock;
    clock.start();
    const auto result = test::runProcess(QStringLiteral("dbus-run-session"),
                                         {QStringLiteral("--"), QStringLiteral("bash"), QStringLiteral("-c"), script,
                                          test::platformTestHelper()},
                                         {}, test::isolatedSessionEnvironment(home), 90000);
    EXPECT_LT(clock.elapsed(), 60000) << "a locked keyring must not wait for an unlock prompt";
    const QString locked = QStringLiteral("the system keyring: The system keyring is locked");
    // One line is expected for each helper call, in script order: the write before the lock, the
    // lock itself, then read, write, remove and the read of an unknown key.
    const QStringList expected = {
        QStringLiteral("done"),
        QStringLiteral("locked"),
        QStringLiteral("SecureStorageError: Cannot read \"kept\" from ") + locked,
        QStringLiteral("SecureStorageError: Cannot write \"kept\" to ") + locked,
        QStringLiteral("SecureStorageError: Cannot delete \"kept\" from ") + locked,
        // A key that was never stored is simply absent, locked keyring or not.
        QStringLiteral("missing"),
    };
    EXPECT_EQ(outputLines(result), expected) << result.err.toStdString();
}

TEST(SecureStorage, aMissingBusOrKeyringServiceGivesAnErrorNamingIt)
{
    QTemporaryDir home;
    const QProcessEnvironment isolated = test::isolatedSessionEnvironment(home);
    const QString missing = QStringLiteral(" \"k\" from the system keyring: ");

    // No session bus at all: the address points at nothing.
    QProcessEnvironment noBus = isolated;
    // Only this copy gets the dead address. The isolated environment stays as it was for the
    // second half of the test.
    noBus.insert(QStringLiteral("DBUS_SESSION_BUS_ADDRESS"), QStringLiteral("unix:path=") + home.filePath(QStringLiteral("no-bus")));
    const auto withoutBus = test::runProcess(test::platformTestHelper(),
                                             {QStringLiteral("keyring"), QStringLiteral("read"), QStringLiteral("Svc"), QStringLiteral("k")},
                                             {}, noBus, 60000);
    // The helper returns 3 for a SecureStorageError, which tells this case apart from a wrong call
    // (2) or a crash.
    EXPECT_EQ(withoutBus.exitCode, 3);
    EXPECT_EQ(outputLines(withoutBus),
              QStringList{QStringLiteral("SecureStorageError: Cannot read") + missing
                          + QStringLiteral("No D-Bus session bus is available, so the system keyring cannot be reached")});

    // A session bus that offers no Secret Service (no service can be started on demand either).
    QFile config(home.filePath(QStringLiteral("bare-session.conf")));
    ASSERT_TRUE(config.open(QIODevice::WriteOnly));
    // The configuration names no service directories, so the bus knows no program it could start
    // when the Secret Service is asked for.
    config.write(R"(<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
        "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
        <busconfig><type>session</type><listen>unix:tmpdir=/tmp</listen>
        <policy context="default"><allow send_destination="*" eavesdrop="true"/><allow eavesdrop="true"/>
        <allow own="*"/></policy></busconfig>)");
    // Closing flushes the buffered text to disk, which must happen before the child bus reads the
    // file.
    config.close();
    const auto withoutService = test::runProcess(
        QStringLiteral("dbus-run-session"),
        {QStringLiteral("--config-file=") + config.fileName(), QStringLiteral("--"), test::platformTestHelper(),
         QStringLiteral("keyring"), QStringLiteral("read"), QStringLiteral("Svc"), QStringLiteral("k")},
        {}, isolated, 60000);
    EXPECT_EQ(outputLines(withoutService),
              QStringList{QStringLiteral("SecureStorageError: Cannot read") + missing
                          + QStringLiteral("No system keyring (Secret Service) is available on the session bus")})
        << withoutService.err.toStdString();
}

TEST(SecureStorage, testsCanSwapInAMemoryStoreThatFailsOnDemand)
{
    MemorySecureStorage memory;
    // The instance is set by pointer to a local object, so it has to be reset before this test
    // returns.
    SecureStorage::setInstanceForTesting(&memory);
    test::run(SecureStorage::instance().write(QStringLiteral("k"), QStringLiteral("v")));
    EXPECT_EQ(memory.entries().value(QStringLiteral("k")), QStringLiteral("v"));
    memory.setFailing(true);
    // The entry "k" is still present, so the exception comes from the failure switch and not from
    // a missing key.
    EXPECT_THROW(test::run(SecureStorage::instance().read(QStringLiteral("k"))), SecureStorageError);
    SecureStorage::setInstanceForTesting(nullptr);
    // The cast gives null for any other type, so this proves that resetting with nullptr brings
    // the system keyring back.
    EXPECT_NE(dynamic_cast<KeychainSecureStorage*>(&SecureStorage::instance()), nullptr);
}
