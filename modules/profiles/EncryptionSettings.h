#pragma once

#include "platform/SecretBytes.h"
#include "platform/SharedSecret.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QString>
#include <functional>
#include <optional>

namespace tessary {

class FeatureUsageReporter;
class ProfileSession;

// The key form's check: "Please enter key" for an empty text, "Key must be Base64 encoded" when
// it is not standard Base64, and a refusal of a key that decodes to no bytes (it would derive the
// all-zero key). Any other length is accepted.
std::optional<QString> validateMasterKeyField(const QString& text);
// The same for a key's text already in a holder (UTF-8 bytes).
std::optional<QString> validateMasterKey(const SecretBytes& text);
// The password form's check: "Please enter password" for an empty text.
std::optional<QString> validatePasswordField(const QString& text);
// The master key text of a password: Base64 of its UTF-8 bytes.
SecretBytes masterKeyFromPassword(const QString& password);

// The two persisting actions of the encryption settings. They change the profile stored under
// "credentials" (or, without one, the legacy profile), replace every stored entry with the same
// profileIdWithoutKey by it at the end of "profiles", write "profiles" then "credentials", and
// only then set the app state and notify. A secure-storage failure propagates and leaves the app
// state as it was. No stored profile at all fails with std::runtime_error and writes nothing.
//
// setProfileEncryptionKey sets encryptionKey and its derived key (one scrypt run), or drops both
// for none; a key that decodes to no bytes is refused with std::invalid_argument. It also removes
// the legacy preferences of that profile.
QCoro::Task<> setProfileEncryptionKey(ProfileSession& session, std::optional<SharedSecret> key);
QCoro::Task<> setFilenameEncryptionEnabled(ProfileSession& session, bool on);

// The state of the Security section's encryption switches (EncryptionSettingsSection.qml), made by
// ProfilesScreens, read from the session's active profile when it is built and changed only by its
// actions. An action that fails leaves the switches as they were.
class EncryptionSettingsState : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool e2eeOn READ e2eeOn NOTIFY switchesChanged)
    Q_PROPERTY(bool filenameEncryptionOn READ filenameEncryptionOn NOTIFY switchesChanged)
    Q_PROPERTY(bool busy READ busy NOTIFY busyChanged)

public:
    using UsageReporter = std::function<FeatureUsageReporter&()>;

    // The reporter is asked for at the first report.
    EncryptionSettingsState(ProfileSession& session, UsageReporter reporter, QObject* parent = nullptr);

    bool e2eeOn() const { return e2eeOn_; }
    bool filenameEncryptionOn() const { return filenameEncryptionOn_; }
    bool busy() const { return busy_; }

    // The forms' messages ("" when valid).
    Q_INVOKABLE QString passwordError(const QString& password) const;
    Q_INVOKABLE QString keyError(const QString& key) const;
    // The active master key text, for its explicit display only.
    Q_INVOKABLE QString masterKeyText() const;

    // The dialogs' actions: each ends with actionFinished(action, ok); a failure is shown as an
    // error toast. action is "enable", "disable" or "filename".
    Q_INVOKABLE void enableWithPassword(const QString& password);
    Q_INVOKABLE void enableWithExistingKey(const QString& key);
    Q_INVOKABLE void disable();
    // False, with the error toast, when filename encryption is asked for without end-to-end
    // encryption; the caller then opens no dialog.
    Q_INVOKABLE bool mayToggleFilenameEncryption(bool on) const;
    Q_INVOKABLE void setFilenameEncryption(bool on);

    QCoro::Task<> enableE2eeWithPassword(QString password);
    QCoro::Task<> enableE2eeWithExistingKey(QString key);
    QCoro::Task<> disableE2ee();
    QCoro::Task<> changeFilenameEncryption(bool on);

Q_SIGNALS:
    void switchesChanged();
    void busyChanged();
    void actionFinished(const QString& action, bool ok);

private:
    QCoro::Task<> enable(SharedSecret key, bool snackBeforeReports);
    void run(const QString& action, const std::function<QCoro::Task<>()>& start);
    void setSwitches(bool e2ee, bool filename);

    ProfileSession& session_;
    UsageReporter reporter_;
    bool e2eeOn_ = false;
    bool filenameEncryptionOn_ = false;
    bool busy_ = false;
};

} // namespace tessary
