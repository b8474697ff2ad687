#pragma once

#include "core/AppDirectories.h"
#include "storage/StorageProfile.h"

#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>
#include <QCoro/QCoroTask>
#include <functional>

namespace tessary {

class AccountAccess;
class AppSettings;
class FeatureUsageReporter;
class ProfileSession;

// The state behind the settings screen (QML "SettingsState" of "Tessary.Settings", made by
// ShellScreens): which sections show, and the values its switches and tiles show. It reads
// everything once when built, as each visit of the screen starts afresh.
//
// A switch shows a value only once it is stored: when a write fails, the error is shown in a
// toast and the switch stays at (or returns to) the stored value.
class SettingsScreenState : public QObject {
    Q_OBJECT
    // View: the theme mode's name ("dark", "light", "system") and the dot-file flag, following
    // the settings store.
    Q_PROPERTY(QString themeMode READ themeMode NOTIFY changed)
    Q_PROPERTY(bool hideDotFiles READ hideDotFiles NOTIFY changed)

    // Which conditional sections the screen shows, worked out when it is built.
    Q_PROPERTY(bool showWebSection READ showWebSection NOTIFY changed)
    Q_PROPERTY(bool showAccountSection READ showAccountSection NOTIFY changed)
    // The encryption section, when this build has it; empty otherwise.
    Q_PROPERTY(QUrl encryptionSection READ encryptionSection CONSTANT)

    // Bucket: the active profile's switches and whether it is a managed account.
    Q_PROPERTY(bool versioning READ versioning NOTIFY changed)
    Q_PROPERTY(bool md5Verification READ md5Verification NOTIFY changed)
    Q_PROPERTY(bool multipartUpload READ multipartUpload NOTIFY changed)
    Q_PROPERTY(bool managedProfile READ managedProfile NOTIFY changed)
    Q_PROPERTY(int multipartThresholdMb READ multipartThresholdMb CONSTANT)

    // Cache: whether this platform has a document cache, its measured size (-1 until measured)
    // and that size as text.
    Q_PROPERTY(bool documentCacheSupported READ documentCacheSupported CONSTANT)
    Q_PROPERTY(qint64 documentCacheBytes READ documentCacheBytes NOTIFY changed)
    Q_PROPERTY(QString documentCacheSize READ documentCacheSize NOTIFY changed)

    // Misc: the app-wide reporting switches.
    Q_PROPERTY(bool versionCheck READ versionCheck NOTIFY changed)
    Q_PROPERTY(bool errorReporting READ errorReporting NOTIFY changed)
    Q_PROPERTY(bool analytics READ analytics NOTIFY changed)

public:
    // Empties a profile's thumbnail cache; completes when done.
    using ThumbnailCacheEmptier = std::function<QCoro::Task<>(StorageProfile)>;
    static inline const QString encryptionSectionResource = QStringLiteral(":/qml/profiles/EncryptionSettingsSection.qml");

    // documentCache: the folder the document cache tiles measure and empty, when there is one.
    // emptyThumbnails: how the previews empty a profile's thumbnail cache; without it the "Clear
    // thumbnail cache" action says it is not available. reporter: asked for when a switch that
    // reports its feature is set. account: who is signed in (nullptr: nobody).
    SettingsScreenState(AppSettings& settings, ProfileSession& session, std::optional<AppDirectory> documentCache,
                        ThumbnailCacheEmptier emptyThumbnails, std::function<FeatureUsageReporter&()> reporter,
                        const AccountAccess* account, QObject* parent = nullptr);

    QString themeMode() const;
    bool hideDotFiles() const;
    bool showWebSection() const { return !signedInManaged_; }
    bool showAccountSection() const { return signedInManaged_; }
    static QUrl encryptionSection();
    static int multipartThresholdMb();
    static bool documentCacheSupported();
    QString documentCacheSize() const;
    bool versioning() const { return versioning_; }
    bool md5Verification() const { return md5_; }
    bool multipartUpload() const { return multipart_; }
    bool managedProfile() const { return managedProfile_; }
    qint64 documentCacheBytes() const { return documentCacheBytes_; }
    bool versionCheck() const { return versionCheck_; }
    bool errorReporting() const { return errorReporting_; }
    bool analytics() const { return analytics_; }

    // View.
    Q_INVOKABLE void setThemeMode(const QString& name);
    Q_INVOKABLE void setHideDotFiles(bool value);
    // Bucket: saves the active profile with the new value (the setters also report the first use
    // of MD5 verification and multipart upload).
    Q_INVOKABLE void setVersioning(bool value);
    Q_INVOKABLE void setMd5Verification(bool value);
    Q_INVOKABLE void setMultipartUpload(bool value);
    // Web: puts the app's CORS rule on the active profile's bucket.
    Q_INVOKABLE void setUpCors();
    // Cache.
    Q_INVOKABLE void refreshCacheSettings();
    Q_INVOKABLE void clearDocumentCache();
    Q_INVOKABLE void clearThumbnailCache();
    // Misc.
    Q_INVOKABLE void setVersionCheck(bool value);
    Q_INVOKABLE void setErrorReporting(bool value);
    Q_INVOKABLE void setAnalytics(bool value);

Q_SIGNALS:
    void changed();

private:
    void load();
    // Shows value in field once write has stored it; a failed write is shown in a toast and the
    // switch redrawn from the value still stored.
    QCoro::Task<> storeSwitch(bool SettingsScreenState::*field, bool value, QCoro::Task<> write);
    QCoro::Task<> measureDocumentCache();

    AppSettings& settings_;
    ProfileSession& session_;
    std::optional<AppDirectory> documentCache_;
    ThumbnailCacheEmptier emptyThumbnails_;
    std::function<FeatureUsageReporter&()> reporter_;
    const AccountAccess* account_;
    bool signedInManaged_ = false;
    bool versioning_ = true;
    bool md5_ = false;
    bool multipart_ = true;
    bool managedProfile_ = false;
    qint64 documentCacheBytes_ = -1;
    quint64 measurement_ = 0; // the latest measurement started; older results are dropped
    bool versionCheck_ = true;
    bool errorReporting_ = true;
    bool analytics_ = true;
};

} // namespace tessary
