#pragma once

#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

namespace tessary {

// The account client's hook into secure storage: it keeps the client's session text under
// "auth_session_key" and holds nothing itself, so every call goes to the keyring. The app never
// reads the text; the client does. Keyring failures are logged by the secure-value wrappers
// ("Failed to read: auth_session_key", ...) and reach the client unchanged.
class AccountSessionStorage {
public:
    static inline const QString sessionKey = QStringLiteral("auth_session_key");

    // There is nothing to prepare.
    QCoro::Task<> initialize() const { co_return; }
    QCoro::Task<bool> hasAccessToken() const;
    // The stored text, or nothing when none is stored. A session is not restored from the
    // keyring on the web, so there it is always nothing.
    QCoro::Task<std::optional<QString>> accessToken() const;
    // Replaces any stored text.
    QCoro::Task<> persistSession(QString sessionText) const;
    QCoro::Task<> removePersistedSession() const;
};

} // namespace tessary
