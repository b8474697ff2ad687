// A child process for the platform tests. It does what a test cannot do inside its own process:
//   box-writer <folder> <box>      rewrites a box's records until it is killed;
//   database-create <file> <n>     creates a database of the large schema and kills itself with
//                                  SIGKILL at SQLite's n-th file step (write, sync, truncation or
//                                  deletion); with n = 0 it finishes and prints "steps: <count>";
//   keyring-lock                   locks the login keyring through the Secret Service;
//   keyring read <service> <key>, keyring write <service> <key> <value>, keyring remove <service> <key>
//                                  one secure-storage call, printing "value: ...", "missing", "done"
//                                  or "SecureStorageError: ..." (exit code 3).
#include "LargeSchema.h"
#include "platform/BoxStore.h"
#include "platform/SecureStorage.h"
#include "platform/SqliteDatabase.h"
#include "support/steps/SqliteSteps.h"

#include <QCoreApplication>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusObjectPath>
#include <QCoro/QCoroTask>
#include <cstdio>

using namespace tessary;

namespace {

void say(const QString& line)
{
    std::printf("%s\n", line.toUtf8().constData());
    std::fflush(stdout);
}

QVariant generationRecord(qint64 generation)
{
    // Large enough that a write spans many database pages, so a kill lands inside one.
    return QVariantMap{{QStringLiteral("generation"), generation},
                       {QStringLiteral("payload"), QByteArray(300000, char('a' + generation % 26))}};
}

int writeBoxesForever(const QString& folder, const QString& name)
{
    BoxStore store;
    store.init(folder);
    Box& box = store.openBox(name);
    for (qint64 generation = 1;; ++generation) {
        for (int slot = 0; slot < 4; ++slot)
            box.put(QStringLiteral("slot%1").arg(slot), generationRecord(generation));
        box.add(generationRecord(generation));
        if (box.size() > 12)
            box.removeAt(0);
        if (generation == 1)
            say(QStringLiteral("writing"));
    }
}


int createDatabase(const QString& path, int dieAtStep)
{
    test::sqliteSteps::install(dieAtStep);
    SqliteDatabase database(path, QStringLiteral("the test database"), test::largeSchema);
    say(QStringLiteral("steps: %1").arg(test::sqliteSteps::taken()));
    return 0;
}

int lockLoginKeyring()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.secrets"), QStringLiteral("/org/freedesktop/secrets"),
        QStringLiteral("org.freedesktop.Secret.Service"), QStringLiteral("Lock"));
    call << QVariant::fromValue(QList<QDBusObjectPath>{QDBusObjectPath("/org/freedesktop/secrets/collection/login")});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call);
    if (reply.type() == QDBusMessage::ErrorMessage) {
        say(QStringLiteral("lock failed: ") + reply.errorMessage());
        return 1;
    }
    say(QStringLiteral("locked"));
    return 0;
}

QCoro::Task<int> keyringCall(QStringList args)
{
    KeychainSecureStorage storage(args.value(1), std::chrono::seconds(10));
    const QString& action = args.value(0);
    const QString& key = args.value(2);
    try {
        if (action == QLatin1String("read")) {
            const auto value = co_await storage.read(key);
            say(value ? QStringLiteral("value: ") + *value : QStringLiteral("missing"));
        } else if (action == QLatin1String("write")) {
            co_await storage.write(key, args.value(3));
            say(QStringLiteral("done"));
        } else if (action == QLatin1String("remove")) {
            co_await storage.remove(key);
            say(QStringLiteral("done"));
        } else {
            say(QStringLiteral("unknown keyring action ") + action);
            co_return 2;
        }
    } catch (const SecureStorageError& error) {
        say(QStringLiteral("SecureStorageError: ") + QString::fromUtf8(error.what()));
        co_return 3;
    }
    co_return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const QString mode = args.value(0);
    if (mode == QLatin1String("box-writer") && args.size() == 3)
        return writeBoxesForever(args[1], args[2]);
    if (mode == QLatin1String("database-create") && args.size() == 3)
        return createDatabase(args[1], args[2].toInt());
    if (mode == QLatin1String("keyring-lock"))
        return lockLoginKeyring();
    if (mode == QLatin1String("keyring") && args.size() >= 4)
        return QCoro::waitFor(keyringCall(args.mid(1)));
    say(QStringLiteral("usage: see the comment at the top of PlatformTestHelper.cpp"));
    return 2;
}
