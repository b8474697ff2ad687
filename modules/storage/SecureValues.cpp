#include "storage/SecureValues.h"

#include "platform/Logger.h"
#include "platform/SecureStorage.h"

namespace tessary {

namespace {

// Storage errors name the problem, never the stored value, so their text may be logged.
void logFailure(const QString& what, const QString& key, const std::exception& error)
{
    instanceLogger().warning(what + key, QString::fromUtf8(error.what()));
}

} // namespace

QCoro::Task<std::optional<QString>> readSecureValue(QString key)
{
    try {
        co_return co_await SecureStorage::instance().read(key);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to read: "), key, error);
        throw;
    }
}

QCoro::Task<> writeSecureValue(QString key, QString value)
{
    // No delete first: the keyring replaces the item in place, so a failing write cannot lose
    // what was stored before.
    try {
        co_await SecureStorage::instance().write(key, std::move(value));
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to write: "), key, error);
        throw;
    }
}

QCoro::Task<> deleteSecureValue(QString key)
{
    try {
        co_await SecureStorage::instance().remove(key);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to delete: "), key, error);
        throw;
    }
}

QCoro::Task<bool> hasSecureValue(QString key)
{
    try {
        co_return co_await SecureStorage::instance().contains(key);
    } catch (const std::exception& error) {
        logFailure(QStringLiteral("Failed to check if key exists: "), key, error);
        throw;
    }
}

} // namespace tessary
