/*
 * Shows QML dialogs from C++ and turns their buttons into awaitable results. openDialog builds the
 * component on the root navigator's window and gives it a QmlDialogReply, whose signals carry the
 * answers back. askQmlDialog waits for one yes or no; QmlDialogSession keeps its dialog open and
 * hands out choices one at a time until close.
 */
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

// The dialog's answers: answer(confirmed) of a yes/no dialog, choose(name) of a dialog with more
// buttons.
class QmlDialogReply : public QObject {
    Q_OBJECT
public:
    // Emits both signals, so a yes/no dialog also works in a session, where confirming arrives as
    // "confirm".
    Q_INVOKABLE void answer(bool confirmed)
    {
        Q_EMIT answered(confirmed);
        Q_EMIT chosen(confirmed ? QStringLiteral("confirm") : QString());
    }
    Q_INVOKABLE void choose(const QString& name) { Q_EMIT chosen(name); }
Q_SIGNALS:
    void answered(bool confirmed);
    void chosen(const QString& name);
};

namespace {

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

// Builds the component on the navigator's window with the reply, and opens it.
QPointer<QObject> openDialog(const QUrl& component, QVariantMap properties, QmlDialogReply& reply)
{
    const auto [engine, parent] = dialogPlace();
    QQmlComponent built(engine, component);
    // These two replace entries of the same name from the caller; the component needs both
    // properties and an open method.
    properties.insert(QStringLiteral("parent"), QVariant::fromValue<QObject*>(parent));
    properties.insert(QStringLiteral("reply"), QVariant::fromValue<QObject*>(&reply));
    std::unique_ptr<QObject> created(built.createWithInitialProperties(properties));
    if (!created)
        throw std::logic_error(("The dialog cannot be built: " + built.errorString()).toStdString());
    // The QObject parent makes the dialog go with the window's content; until then the unique_ptr
    // owns it.
    created->setParent(parent);
    QPointer<QObject> dialog(created.release());
    QMetaObject::invokeMethod(dialog, "open");
    return dialog;
}

} // namespace

QCoro::Task<bool> askQmlDialog(QUrl component, QVariantMap properties)
{
    QmlDialogReply reply;
    const QPointer<QObject> dialog = openDialog(component, std::move(properties), reply);
    const bool confirmed = co_await qCoro(&reply, &QmlDialogReply::answered);
    // Empty when the window took the dialog down during the wait.
    if (dialog)
        dialog->deleteLater();
    co_return confirmed;
}

QmlDialogSession::QmlDialogSession(QUrl component, QVariantMap properties)
    : reply_(std::make_unique<QmlDialogReply>())
{
    // Connected before the dialog opens, so choices made while nobody waits are queued.
    QObject::connect(reply_.get(), &QmlDialogReply::chosen, reply_.get(),
                     [this](const QString& name) { pending_.append(name); });
    dialog_ = openDialog(component, std::move(properties), *reply_);
}

QmlDialogSession::~QmlDialogSession()
{
    close();
}

QCoro::Task<QString> QmlDialogSession::nextChoice()
{
    // The constructor's connection is older than this one and runs first, so the choice is already
    // in pending_ on resuming. Two choices made before a call are returned by two calls, in order.
    // Do not wait here after close, which gives reply_ away.
    if (pending_.isEmpty())
        co_await qCoro(reply_.get(), &QmlDialogReply::chosen);
    co_return pending_.takeFirst();
}

void QmlDialogSession::close()
{
    if (!dialog_)
        return;
    QObject* dialog = dialog_;
    // Cleared first, so a second close, such as the destructor's, returns early.
    dialog_.clear();
    // Closing makes the dialog answer as cancelled; nobody waits for that any more.
    reply_->disconnect();
    // The dialog still holds a pointer to the reply and may call it while closing, so the reply
    // becomes its child and is deleted with it.
    reply_.release()->setParent(dialog);
    QMetaObject::invokeMethod(dialog, "close");
    dialog->deleteLater();
}

} // namespace tessary

#include "QmlDialog.moc"
