#include "platform/SecureStorage.h"

#include <QCoro/QCoroSignal>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusInterface>
#include <QDBusReply>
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
            QStringLiteral("Cannot %1: the system keyring did not answer within %2 seconds (it is probably locked)")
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
    if (done->error() == QKeychain::EntryNotFound)
        co_return std::nullopt;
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
