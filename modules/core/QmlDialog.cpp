#include "core/QmlDialog.h"

#include "core/AppGlobals.h"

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
class DialogReply : public QObject {
    Q_OBJECT
public:
    Q_INVOKABLE void answer(bool confirmed) { Q_EMIT answered(confirmed); }
Q_SIGNALS:
    void answered(bool confirmed);
};

// Where a dialog goes: the root navigator's engine, and the content of its window.
struct DialogPlace {
    QQmlEngine* engine;
    QQuickItem* parent;
};

DialogPlace dialogPlace()
{
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QQmlEngine* engine = anchor ? qmlEngine(anchor) : nullptr;
    if (!engine || !anchor->window())
        throw std::logic_error("No window to show the dialog on");
    return {engine, anchor->window()->contentItem()};
}

} // namespace

QCoro::Task<bool> askQmlDialog(QUrl component, QVariantMap properties)
{
    const auto [engine, parent] = dialogPlace();
    QQmlComponent built(engine, component);
    DialogReply reply;
    properties.insert(QStringLiteral("parent"), QVariant::fromValue<QObject*>(parent));
    properties.insert(QStringLiteral("reply"), QVariant::fromValue<QObject*>(&reply));
    std::unique_ptr<QObject> created(built.createWithInitialProperties(properties));
    if (!created)
        throw std::logic_error(("The dialog cannot be built: " + built.errorString()).toStdString());
    created->setParent(parent);
    QPointer<QObject> dialog(created.release());
    QMetaObject::invokeMethod(dialog, "open");
    const bool confirmed = co_await qCoro(&reply, &DialogReply::answered);
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}

} // namespace tessary

#include "QmlDialog.moc"
