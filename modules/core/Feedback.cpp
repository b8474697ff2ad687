/*
 * Holds the state behind snackbars, toasts and the progress dialog, and tells QML about changes
 * through signals. Snackbars and toasts both end in emitSnack, which files an action's callback
 * under an id that QML passes back to triggerSnackAction. The progress dialog exists exactly as
 * long as promise_ is set, and its number lets a guard close only the dialog it opened. The free
 * functions forward to the one instance.
 */
#include "core/Feedback.h"

#include "core/Translate.h"
#include "storage/AppError.h"

#include <QJSValueIterator>
#include <QQmlEngine>
#include <QTimer>

namespace tessary {

Feedback& Feedback::instance()
{
    static Feedback feedback;
    return feedback;
}

void Feedback::registerQmlSingleton()
{
    qmlRegisterSingletonInstance("Tessary.Feedback", 1, 0, "Feedback", &instance());
}

QString Feedback::translate(const QString& text, const QJSValue& args) const
{
    TranslateArgs pairs;
    // Omitted args are undefined, have no properties and so produce no pairs.
    QJSValueIterator it(args);
    while (it.hasNext()) {
        it.next();
        pairs.append({it.name(), it.value().toString()});
    }
    return tessary::translate(text, pairs);
}

void Feedback::emitSnack(const QString& text, const std::optional<QColor>& background, int durationMs,
                         const std::optional<SnackAction>& action)
{
    int actionId = 0;
    QString actionLabel;
    if (action) {
        // Ids start at 1, which leaves 0 to mean "no action".
        actionId = ++lastActionId_;
        actionLabel = action->label;
        // Only the action of the snackbar on screen can still be pressed.
        actions_.clear();
        actions_.insert(actionId, action->onPressed);
    }
    Q_EMIT snackRequested(text, background ? QVariant(*background) : QVariant(), durationMs, actionLabel, actionId);
}

void Feedback::showSnackMessage(const QString& message, const SnackOptions& options)
{
    Q_EMIT hideSnackRequested();
    emitSnack(tessary::translate(message), options.backgroundColor, options.durationMs, options.action);
}

void Feedback::showToast(const QString& message, const ToastOptions& options)
{
    Q_EMIT hideSnackRequested();
    // The timer outlives this call, so message and options are captured by copy. A toast has no
    // action and leaves actions_ untouched.
    QTimer::singleShot(toastDelayMs, this, [this, message, options] {
        emitSnack(message, options.backgroundColor, options.durationMs, std::nullopt);
    });
}

void Feedback::showErrorToast(const QString& message)
{
    ToastOptions options;
    options.backgroundColor = errorToastColor;
    showToast(message, options);
}

void Feedback::showToastBox(const QString& message)
{
    Q_EMIT toastBoxRequested(message, toastBoxDurationMs);
}

void Feedback::triggerSnackAction(int actionId)
{
    // The callback leaves the map before it runs, so a second press finds nothing and the callback
    // may itself show a new snackbar. An outdated id yields an empty function, hence the test.
    const auto action = actions_.take(actionId);
    if (action)
        action();
}

// Number 0 tells the caller that it opened nothing; hideIfCurrent ignores it.
Feedback::Shown Feedback::show(const ProgressDialogOptions& options)
{
    if (promise_)
        return {future_, 0};
    promise_.emplace();
    promise_->start();
    future_ = promise_->future();
    currentDialog_ = ++lastDialog_;
    dismissible_ = options.dismissible;
    message_ = tessary::translate(options.message);
    content_ = options.content;
    Q_EMIT progressChanged();
    return {future_, currentDialog_};
}

QFuture<void> Feedback::showProgressDialog(const ProgressDialogOptions& options)
{
    return show(options).future;
}

void Feedback::hideProgressDialog()
{
    if (!promise_)
        return;
    // The state is cleared before listeners hear of it and before the future finishes, so code
    // reacting to either can open a new dialog without this call wiping it.
    auto promise = std::move(*promise_);
    promise_.reset();
    currentDialog_ = 0;
    dismissible_ = false;
    Q_EMIT progressChanged();
    promise.finish();
}

// If an outer guard opened dialog 1, a nested guard holds 0 and closes nothing. Should dialog 1 be
// hidden early and dialog 2 opened, the outer guard's 1 no longer matches and dialog 2 stays.
void Feedback::hideIfCurrent(quint64 dialog)
{
    if (dialog != 0 && dialog == currentDialog_)
        hideProgressDialog();
}

// The back action that closes a dismissible dialog is used up by it: the screen itself pops only
// on the next one.
bool Feedback::allowPop()
{
    if (!promise_)
        return true;
    if (dismissible_)
        hideProgressDialog();
    return false;
}

ProgressDialogGuard::ProgressDialogGuard(const ProgressDialogOptions& options)
{
    const auto shown = Feedback::instance().show(options);
    future_ = shown.future;
    dialog_ = shown.dialog;
}

ProgressDialogGuard::~ProgressDialogGuard()
{
    hide();
}

void ProgressDialogGuard::hide()
{
    Feedback::instance().hideIfCurrent(dialog_);
    // Makes a later call, including the destructor's, do nothing; openedDialog is false from here
    // on.
    dialog_ = 0;
}

void showSnackMessage(const QString& message, const SnackOptions& options)
{
    Feedback::instance().showSnackMessage(message, options);
}

void showToast(const QString& message, const ToastOptions& options)
{
    Feedback::instance().showToast(message, options);
}

void showErrorToast(const QString& message)
{
    Feedback::instance().showErrorToast(message);
}

void showToastBox(const QString& message)
{
    Feedback::instance().showToastBox(message);
}

QFuture<void> showProgressDialog(const ProgressDialogOptions& options)
{
    return Feedback::instance().showProgressDialog(options);
}

void hideProgressDialog()
{
    Feedback::instance().hideProgressDialog();
}

} // namespace tessary

namespace tessary {

ErrorViewContent errorViewContent(const AppError& error)
{
    if (error.noInternet)
        return {QUrl(QStringLiteral("qrc:/qml/core/feedback/icons/no-connection.svg")),
                QStringLiteral("No connection"), QStringLiteral("Please check internet connection and try again.")};
    return {QUrl(QStringLiteral("qrc:/qml/core/feedback/icons/error.svg")), QStringLiteral("Something went wrong"),
            error.message};
}

} // namespace tessary
