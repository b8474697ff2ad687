#include "core/WarningOnce.h"

#include "core/AppGlobals.h"
#include "core/Translate.h"
#include "platform/Preferences.h"

#include <QCoro/QCoroSignal>
#include <QPointer>
#include <QQmlComponent>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <memory>
#include <stdexcept>

namespace tessary {

namespace {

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

QCoro::Task<std::optional<bool>> showWarningOnce(QString message, QString preferenceKey, QString title, QString icon)
{
    if (Preferences::instance().boolValue(preferenceKey))
        co_return false;

    const auto [engine, parent] = dialogPlace();
    QQmlComponent component(engine, QUrl(QStringLiteral("qrc:/qml/core/feedback/WarningOnceDialog.qml")));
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

#include "WarningOnce.moc"
