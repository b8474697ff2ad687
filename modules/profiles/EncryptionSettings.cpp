#include "profiles/EncryptionSettings.h"

#include "core/CrashReporter.h"
#include "core/FeatureUsageReporter.h"
#include "core/Feedback.h"
#include "crypto/KeyMaterial.h"
#include "platform/Logger.h"
#include "storage/ProfileSession.h"
#include "storage/ProfileStore.h"
#include "storage/SecureValues.h"

#include <QPointer>
#include <functional>
#include <stdexcept>

namespace tessary {

namespace {

const QString emptyKeyMessage = QStringLiteral("Key must decode to at least one byte");

// Decoded as the key derivation decodes it: standard Base64, nothing else in the text.
std::optional<QByteArray> decodeMasterKey(const QString& text)
{
    const QByteArray latin1 = text.toLatin1();
    if (QString::fromLatin1(latin1) != text)
        return std::nullopt;
    auto decoded = QByteArray::fromBase64Encoding(latin1, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return std::nullopt;
    return *decoded;
}

// The profile the actions change and the stored list with it in place of its entries.
struct StoredChange {
    StorageProfile profile;
    StorageProfileList list;
};

QCoro::Task<StoredChange> readStoredProfile()
{
    const std::optional<QString> listText = co_await readSecureValue(secureKeys::profiles);
    const std::optional<QString> credentialsText = co_await readSecureValue(secureKeys::credentials);
    std::optional<StorageProfile> profile = credentialsText ? std::optional(profileFromJsonText(*credentialsText))
                                                            : legacyCredentials();
    if (!profile)
        throw std::runtime_error("There is no active profile to change");
    co_return StoredChange{std::move(*profile), listText ? profileListFromJsonText(*listText) : StorageProfileList()};
}

// Writes the changed profile: its entries (any key) leave the list and it goes at the end.
QCoro::Task<> writeStoredProfile(StoredChange& change)
{
    const QString id = profileIdWithoutKey(change.profile);
    change.list.profiles.removeIf([&](const StorageProfile& entry) { return profileIdWithoutKey(entry) == id; });
    change.list.profiles.append(change.profile);
    co_await writeSecureValue(secureKeys::profiles, profileListToJsonText(change.list));
    co_await writeSecureValue(secureKeys::credentials, profileToJsonText(change.profile));
}

} // namespace

std::optional<QString> validateMasterKeyField(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter key");
    const std::optional<QByteArray> bytes = decodeMasterKey(text);
    if (!bytes)
        return QStringLiteral("Key must be Base64 encoded");
    if (bytes->isEmpty())
        return emptyKeyMessage;
    return std::nullopt;
}

std::optional<QString> validatePasswordField(const QString& text)
{
    if (text.isEmpty())
        return QStringLiteral("Please enter password");
    return std::nullopt;
}

QString masterKeyFromPassword(const QString& password)
{
    return QString::fromLatin1(password.toUtf8().toBase64());
}

QCoro::Task<> setProfileEncryptionKey(ProfileSession& session, std::optional<QString> key)
{
    if (key) {
        if (std::optional<QString> refused = validateMasterKeyField(*key))
            throw std::invalid_argument(refused->toStdString());
    }
    StoredChange change = co_await readStoredProfile();
    change.profile.encryptionKey = key;
    change.profile.rcloneDerivedKey = key ? deriveRcloneKeyFromMasterKey(*key) : QByteArray();
    co_await writeStoredProfile(change);

    const std::optional<StorageProfile> legacy = legacyCredentials();
    if (legacy && profileIdWithoutKey(*legacy) == profileIdWithoutKey(change.profile)) {
        removeLegacyMasterKey();
        removeLegacyCredentials();
    }
    session.setProfiles(change.list.profiles);
    session.setActiveProfile(change.profile);
    session.setMasterEncryptionKey(key);
    session.notifyListeners();
}

QCoro::Task<> setFilenameEncryptionEnabled(ProfileSession& session, bool on)
{
    StoredChange change = co_await readStoredProfile();
    change.profile.filepathEncryptionEnabled = on;
    co_await writeStoredProfile(change);
    session.setProfiles(change.list.profiles);
    session.setActiveProfile(change.profile);
    session.notifyListeners();
}

EncryptionSettingsState::EncryptionSettingsState(QObject* parent) : QObject(parent)
{
    if (const std::optional<StorageProfile> active = activeProfileOrNull()) {
        e2eeOn_ = active->encryptionKey.has_value();
        filenameEncryptionOn_ = active->filepathEncryptionEnabled.value_or(false);
    }
}

QString EncryptionSettingsState::passwordError(const QString& password) const
{
    return validatePasswordField(password).value_or(QString());
}

QString EncryptionSettingsState::keyError(const QString& key) const
{
    return validateMasterKeyField(key).value_or(QString());
}

QString EncryptionSettingsState::masterKeyText() const
{
    return profileSession().masterEncryptionKey().value_or(QString());
}

void EncryptionSettingsState::setSwitches(bool e2ee, bool filename)
{
    e2eeOn_ = e2ee;
    filenameEncryptionOn_ = filename;
    Q_EMIT switchesChanged();
}

void EncryptionSettingsState::run(const QString& action, const std::function<QCoro::Task<>()>& start)
{
    // One action at a time: a task starts running as soon as it is made.
    if (busy_)
        return;
    busy_ = true;
    Q_EMIT busyChanged();
    startReported(QStringLiteral("Encryption settings: ") + action,
                  [](QPointer<EncryptionSettingsState> self, QString action, QCoro::Task<> task) -> QCoro::Task<> {
                      std::exception_ptr failure;
                      QString message;
                      try {
                          co_await std::move(task);
                      } catch (const std::exception& error) {
                          failure = std::current_exception();
                          message = QString::fromUtf8(error.what());
                      }
                      if (failure)
                          showErrorToast(message);
                      if (self) {
                          self->busy_ = false;
                          Q_EMIT self->busyChanged();
                          Q_EMIT self->actionFinished(action, !failure);
                      }
                      if (failure)
                          std::rethrow_exception(failure);
                  }(this, action, start()));
}

void EncryptionSettingsState::enableWithPassword(const QString& password)
{
    run(QStringLiteral("enable"), [this, password] { return enableE2eeWithPassword(password); });
}

void EncryptionSettingsState::enableWithExistingKey(const QString& key)
{
    run(QStringLiteral("enable"), [this, key] { return enableE2eeWithExistingKey(key); });
}

void EncryptionSettingsState::disable()
{
    run(QStringLiteral("disable"), [this] { return disableE2ee(); });
}

bool EncryptionSettingsState::mayToggleFilenameEncryption(bool on) const
{
    if (on && !e2eeOn_) {
        showErrorToast(QStringLiteral("Filename encryption can't be enabled if E2E encryption isn't configured."));
        return false;
    }
    return true;
}

void EncryptionSettingsState::setFilenameEncryption(bool on)
{
    run(QStringLiteral("filename"), [this, on] { return changeFilenameEncryption(on); });
}

QCoro::Task<> EncryptionSettingsState::enableE2eeWithPassword(QString password)
{
    if (std::optional<QString> refused = validatePasswordField(password))
        throw std::invalid_argument(refused->toStdString());
    co_await enable(masterKeyFromPassword(password), false);
}

QCoro::Task<> EncryptionSettingsState::enableE2eeWithExistingKey(QString key)
{
    co_await enable(std::move(key), true);
}

QCoro::Task<> EncryptionSettingsState::enable(QString key, bool snackBeforeReports)
{
    QPointer<EncryptionSettingsState> self(this);
    ProfileSession& session = profileSession();
    co_await setProfileEncryptionKey(session, std::move(key));
    if (self)
        self->setSwitches(true, self->filenameEncryptionOn_);
    co_await setFilenameEncryptionEnabled(session, true);
    if (self)
        self->setSwitches(true, true);
    const auto snack = [] { showSnackMessage(QStringLiteral("E2EE enabled")); };
    if (snackBeforeReports)
        snack();
    reportFeatureUse(QStringLiteral("rclone_e2e"));
    reportFeatureUse(QStringLiteral("filepath_encryption"));
    if (!snackBeforeReports)
        snack();
    instanceLogger().info(QStringLiteral("Existing E2EE enabled"));
}

QCoro::Task<> EncryptionSettingsState::disableE2ee()
{
    QPointer<EncryptionSettingsState> self(this);
    ProfileSession& session = profileSession();
    co_await setProfileEncryptionKey(session, std::nullopt);
    if (self)
        self->setSwitches(false, self->filenameEncryptionOn_);
    co_await setFilenameEncryptionEnabled(session, false);
    instanceLogger().info(QStringLiteral("E2EE disabled"));
    if (self)
        self->setSwitches(false, false);
}

QCoro::Task<> EncryptionSettingsState::changeFilenameEncryption(bool on)
{
    if (on && !e2eeOn_)
        throw std::logic_error("Filename encryption can't be enabled if E2E encryption isn't configured.");
    QPointer<EncryptionSettingsState> self(this);
    co_await setFilenameEncryptionEnabled(profileSession(), on);
    if (!self)
        co_return;
    self->setSwitches(self->e2eeOn_, on);
    if (on) {
        reportFeatureUse(QStringLiteral("filepath_encryption"));
        showToast(QStringLiteral("Filename encryption enabled"));
    }
}

} // namespace tessary
