#include "platform/SecureStorage.h"

#include "platform/SecretBytes.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <memory>
#include <qt6keychain/keychain.h>

namespace tessary {

namespace {

SecureStorage* testInstance = nullptr;

const QString secretService = QStringLiteral("org.freedesktop.secrets");

// QtKeychain reports most keyring failures as one of a few broad codes with the backend's text.
// Asking the bus what is there gives the user the actual problem.
QString diagnose(QKeychain::Error error, const QString& detail)
{
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected())
        return QStringLiteral("No D-Bus session bus is available, so the system keyring cannot be reached");
    const auto* busInterface = bus.interface();
    const bool running = busInterface && busInterface->isServiceRegistered(secretService).value();
    const bool activatable =
        busInterface && busInterface->activatableServiceNames().value().contains(secretService);
    if (!running && !activatable)
        return QStringLiteral("No system keyring (Secret Service) is available on the session bus");
    if (error == QKeychain::AccessDenied || error == QKeychain::AccessDeniedByUser)
        return QStringLiteral("The system keyring is locked");
    if (error == QKeychain::NoBackendAvailable)
        return QStringLiteral("No system keyring (Secret Service) is available on the session bus");
    return QStringLiteral("The system keyring failed: %1").arg(detail);
}

// With a locked keyring the Secret Service hides the locked items: a lookup finds nothing and a
// delete removes nothing, and both report success once the unlock prompt is dismissed (there is
// no prompt without a display). So "not found" is only believed when no locked item matches
// (QtKeychain stores items with the attributes "server" = service and "user" = key).
bool hasLockedItem(const QString& service, const QString& key)
{
    QDBusMessage search = QDBusMessage::createMethodCall(
        secretService, QStringLiteral("/org/freedesktop/secrets"), QStringLiteral("org.freedesktop.Secret.Service"),
        QStringLiteral("SearchItems"));
    using Attributes = QMap<QString, QString>;
    static const QMetaType registered = qDBusRegisterMetaType<Attributes>();
    Q_UNUSED(registered);
    search << QVariant::fromValue(Attributes{{QStringLiteral("server"), service}, {QStringLiteral("user"), key}});
    const QDBusMessage reply = QDBusConnection::sessionBus().call(search, QDBus::Block, 5000);
    // Without a Secret Service (another keyring backend) there is nothing to double-check.
    if (reply.type() == QDBusMessage::ErrorMessage
        && reply.errorName() == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown"))
        return false;
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().size() != 2)
        throw SecureStorageError(QStringLiteral("Cannot confirm the answer of the system keyring for \"%1\": %2")
                                     .arg(key, reply.errorMessage())
                                     .toStdString());
    const auto locked = qdbus_cast<QList<QDBusObjectPath>>(reply.arguments().at(1));
    return !locked.isEmpty();
}

[[noreturn]] void failLocked(const QString& action)
{
    throw SecureStorageError(QStringLiteral("Cannot %1: The system keyring is locked").arg(action).toStdString());
}

// Runs a configured job and waits for it. Jobs that the keyring does not answer in time are left
// to finish (and delete themselves) on their own.
QCoro::Task<std::unique_ptr<QKeychain::Job>> runJob(std::unique_ptr<QKeychain::Job> job,
                                                    std::chrono::milliseconds timeout, QString action)
{
    job->setAutoDelete(false);
    job->setInsecureFallback(false);
    auto finished = qCoro(job.get(), &QKeychain::Job::finished, timeout);
    job->start();
    const auto result = co_await std::move(finished);
    if (!result) {
        job.release()->setAutoDelete(true);
        throw SecureStorageError(
            QStringLiteral("Cannot %1: The system keyring is locked (it did not answer within %2 seconds)")
                .arg(action)
                .arg(timeout.count() / 1000.0)
                .toStdString());
    }
    co_return std::move(job);
}

[[noreturn]] void fail(const QKeychain::Job& job, const QString& action)
{
    throw SecureStorageError(
        QStringLiteral("Cannot %1: %2").arg(action, diagnose(job.error(), job.errorString())).toStdString());
}

} // namespace

SecureStorage::~SecureStorage() = default;

QCoro::Task<bool> SecureStorage::contains(QString key)
{
    std::optional<QString> value = co_await read(std::move(key));
    if (!value)
        co_return false;
    wipe(*value);
    co_return true;
}

SecureStorage& SecureStorage::instance()
{
    if (testInstance)
        return *testInstance;
    static KeychainSecureStorage storage;
    return storage;
}

void SecureStorage::setInstanceForTesting(SecureStorage* storage)
{
    testInstance = storage;
}

KeychainSecureStorage::KeychainSecureStorage(QString service, std::chrono::milliseconds timeout)
    : service_(std::move(service)), timeout_(timeout)
{
}

QCoro::Task<std::optional<QString>> KeychainSecureStorage::read(QString key)
{
    const QString action = QStringLiteral("read \"%1\" from the system keyring").arg(key);
    auto job = std::make_unique<QKeychain::ReadPasswordJob>(service_);
    job->setKey(key);
    const auto done = co_await runJob(std::move(job), timeout_, action);
    if (done->error() == QKeychain::EntryNotFound) {
        if (hasLockedItem(service_, key))
            failLocked(action);
        co_return std::nullopt;
    }
    if (done->error() != QKeychain::NoError)
        fail(*done, action);
    co_return static_cast<QKeychain::ReadPasswordJob&>(*done).textData();
}

QCoro::Task<> KeychainSecureStorage::write(QString key, QString value)
{
    const QString action = QStringLiteral("write \"%1\" to the system keyring").arg(key);
    auto job = std::make_unique<QKeychain::WritePasswordJob>(service_);
    job->setKey(key);
    job->setTextData(value);
    // The job keeps its own copy; ours (a profile's JSON, keys and all) goes now.
    wipe(value);
    const auto done = co_await runJob(std::move(job), timeout_, action);
    if (done->error() != QKeychain::NoError)
        fail(*done, action);
}

QCoro::Task<> KeychainSecureStorage::remove(QString key)
{
    const QString action = QStringLiteral("delete \"%1\" from the system keyring").arg(key);
    auto job = std::make_unique<QKeychain::DeletePasswordJob>(service_);
    job->setKey(key);
    const auto done = co_await runJob(std::move(job), timeout_, action);
    if (done->error() != QKeychain::NoError && done->error() != QKeychain::EntryNotFound)
        fail(*done, action);
    if (hasLockedItem(service_, key))
        failLocked(action);
}

void MemorySecureStorage::throwIfFailing() const
{
    if (failing_)
        throw SecureStorageError("The system keyring is locked");
}

QCoro::Task<std::optional<QString>> MemorySecureStorage::read(QString key)
{
    throwIfFailing();
    const auto found = entries_.constFind(key);
    co_return found == entries_.cend() ? std::nullopt : std::optional<QString>(*found);
}

QCoro::Task<> MemorySecureStorage::write(QString key, QString value)
{
    throwIfFailing();
    entries_.insert(key, value);
    co_return;
}

QCoro::Task<> MemorySecureStorage::remove(QString key)
{
    throwIfFailing();
    entries_.remove(key);
    co_return;
}

} // namespace tessary
