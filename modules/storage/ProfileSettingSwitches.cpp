#include "storage/ProfileSettingSwitches.h"

#include "account/FeatureUsageReporter.h"
#include "core/AppGlobals.h"
#include "core/AppSettings.h"
#include "core/CrashReporter.h"
#include "core/Translate.h"
#include "platform/Preferences.h"
#include "storage/ProfileStore.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <exception>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

// Never awaited: the switch does not wait for the usage report, which never fails.
void reportFeatureUse(const QString& feature)
{
    startReported(QStringLiteral("Feature usage report"), [](QString name) -> QCoro::Task<> {
        FeatureUsageReporter reporter(appSettings());
        co_await reporter.report(std::move(name));
    }(feature));
}

// Saves a changed copy: the active profile of the app state changes only with a successful save.
// On a failure the listeners are told anyway, so a switch the user flipped shows the saved value
// again.
QCoro::Task<> saveSwitch(std::optional<bool> StorageProfile::*field, bool value)
{
    StorageProfile profile = requireActiveProfile();
    profile.*field = value;
    std::exception_ptr failure;
    try {
        co_await saveAndActivateProfile(appSettings(), std::move(profile));
    } catch (...) {
        failure = std::current_exception();
    }
    if (failure) {
        appSettings().notifyListeners();
        std::rethrow_exception(failure);
    }
}

// The dialog's answer: the dialog calls answer() once, when it is confirmed or cancelled.
class WarningReply : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void answer(bool confirmed) { Q_EMIT answered(confirmed); }
Q_SIGNALS:
    void answered(bool confirmed);
};

// Where the warning dialog goes: the root navigator's engine, and the content of its window.
struct DialogPlace {
    QQmlEngine* engine;
    QQuickItem* parent;
};

DialogPlace dialogPlace()
{
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QQmlEngine* engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine || !anchor->window())
        throw std::logic_error("No window to show the warning on");
    return {engine, anchor->window()->contentItem()};
}

} // namespace

QCoro::Task<> setMultipartUploadEnabled(bool value)
{
    if (value)
        reportFeatureUse(QStringLiteral("multipart_upload"));
    co_await saveSwitch(&StorageProfile::multipartUploadEnabled, value);
}

QCoro::Task<> setMd5VerificationEnabled(bool value)
{
    if (value)
        reportFeatureUse(QStringLiteral("md5_verification"));
    co_await saveSwitch(&StorageProfile::md5VerificationEnabled, value);
}

QCoro::Task<> setSupportVersioning(bool value)
{
    co_await saveSwitch(&StorageProfile::supportVersioning, value);
}

QCoro::Task<std::optional<bool>> showWarningOnce(QString message, QString preferenceKey, QString title, QString icon)
{
    if (Preferences::instance().boolValue(preferenceKey))
        co_return false;

    const auto [engine, parent] = dialogPlace();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/storage/WarningOnceDialog.qml")));
    WarningReply reply;
    const QVariantMap properties{{QStringLiteral("parent"), QVariant::fromValue<QObject*>(parent)},
                                 {QStringLiteral("reply"), QVariant::fromValue<QObject*>(&reply)},
                                 {QStringLiteral("title"), title},
                                 {QStringLiteral("message"), translate(message)},
                                 {QStringLiteral("icon"), icon}};
    std::unique_ptr<QObject> created(component.createWithInitialProperties(properties));
    if (!created)
        throw std::logic_error(("The warning dialog cannot be built: " + component.errorString()).toStdString());
    // Owned by the window's content: gone with the window, even when never answered.
    created->setParent(parent);
    QPointer<QObject> dialog(created.release());
    QMetaObject::invokeMethod(dialog, "open");
    const bool confirmed = co_await qCoro(&reply, &WarningReply::answered);
    if (dialog)
        dialog->deleteLater();
    if (!confirmed)
        co_return std::nullopt;
    rememberWarningDismissed(preferenceKey);
    co_return true;
}

void rememberWarningDismissed(const QString& preferenceKey)
{
    Preferences::instance().setValue(preferenceKey, true);
}

} // namespace tessary

#include "ProfileSettingSwitches.moc"
