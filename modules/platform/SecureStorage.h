#pragma once

#include <QCoro/QCoroTask>
#include <QHash>
#include <QString>
#include <chrono>
#include <optional>
#include <stdexcept>

namespace tessary {

// The system keyring could not serve a request. The message names the problem (no session bus,
// no Secret Service, a locked keyring, ...) and never contains the value.
class SecureStorageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Small secrets (profiles, credentials, session tokens) kept by the platform's keyring.
// A read of a key that was never written completes with std::nullopt; removing a missing key is
// not an error; write replaces an existing value in place.
class SecureStorage {
public:
    virtual ~SecureStorage();

    virtual QCoro::Task<std::optional<QString>> read(QString key) = 0;
    virtual QCoro::Task<> write(QString key, QString value) = 0;
    virtual QCoro::Task<> remove(QString key) = 0;
    // Whether the key is set. The value is read, as the keyring has no cheaper question, and
    // wiped at once.
    QCoro::Task<bool> contains(QString key);

    // The keychain store unless a test installed another one.
    static SecureStorage& instance();
    // nullptr restores the keychain store. The caller keeps ownership.
    static void setInstanceForTesting(SecureStorage* storage);
};

// The system keyring through QtKeychain (Secret Service on Linux), under one service name.
// Never falls back to a plain-text file. A locked keyring may show an unlock prompt; a request
// still unanswered after the timeout (long enough for a person to type a password) fails as a
// locked keyring instead of waiting forever for a prompt nobody can see.
class KeychainSecureStorage : public SecureStorage {
public:
    explicit KeychainSecureStorage(QString service = QStringLiteral("Tessary"),
                                   std::chrono::milliseconds timeout = std::chrono::minutes(2));

    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

private:
    QString service_;
    std::chrono::milliseconds timeout_;
};

// An in-memory store for tests of code above secure storage, with a switch that makes every
// request fail the way a locked keyring does.
class MemorySecureStorage : public SecureStorage {
public:
    QCoro::Task<std::optional<QString>> read(QString key) override;
    QCoro::Task<> write(QString key, QString value) override;
    QCoro::Task<> remove(QString key) override;

    void setFailing(bool failing) { failing_ = failing; }
    const QHash<QString, QString>& entries() const { return entries_; }

private:
    void throwIfFailing() const;

    QHash<QString, QString> entries_;
    bool failing_ = false;
};

} // namespace tessary
