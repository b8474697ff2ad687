#pragma once

#include <QColor>
#include <QFuture>
#include <QJSValue>
#include <QHash>
#include <QObject>
#include <QPromise>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>
#include <optional>

namespace tessary {

class AppError;

struct SnackAction {
    QString label; // shown as given
    std::function<void()> onPressed;
};

struct SnackOptions {
    std::optional<SnackAction> action;
    std::optional<QColor> backgroundColor; // the theme's snackbar colour when unset
    int durationMs = 4000;
};

struct ToastOptions {
    std::optional<QColor> backgroundColor;
    int durationMs = 4000;
};

struct ProgressDialogOptions {
    QString message = QStringLiteral("Please wait...");
    bool dismissible = false; // the back action may close it
    QUrl content;             // a QML component replacing the default spinner and message
};

// The app-wide feedback state that the QML components under qrc:/qml/core/feedback/ show
// (FeedbackHost.qml puts the snackbar host, the toast box and the progress dialog on a window).
// Every method runs on the UI thread.
class Feedback : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool progressShowing READ progressShowing NOTIFY progressChanged)
    Q_PROPERTY(bool progressDismissible READ progressDismissible NOTIFY progressChanged)
    Q_PROPERTY(QString progressMessage READ progressMessage NOTIFY progressChanged)
    Q_PROPERTY(QUrl progressContent READ progressContent NOTIFY progressChanged)

public:
    static constexpr int toastDelayMs = 100;
    static constexpr int toastBoxDurationMs = 3000;
    static inline const QColor errorToastColor = QColor::fromRgba(0xFFF44336);

    static Feedback& instance();
    // Makes the instance the QML singleton "Feedback" of the module "Tessary.Feedback", which the
    // components under qrc:/qml/core/feedback/ import. Call once before loading QML.
    static void registerQmlSingleton();

    // Hides the current snackbar, then shows translate(message).
    void showSnackMessage(const QString& message, const SnackOptions& options = {});
    // Hides the current snackbar, then shows message as given 100 ms later.
    void showToast(const QString& message, const ToastOptions& options = {});
    // A red toast of 4000 ms.
    void showErrorToast(const QString& message);
    // The custom toast box (error icon, message in bold red) for 3 seconds.
    void showToastBox(const QString& message);

    // At most one dialog at a time: while one is showing, a second call returns the first one's
    // future and its message is ignored. The future finishes when the dialog is hidden.
    QFuture<void> showProgressDialog(const ProgressDialogOptions& options = {});
    void hideProgressDialog();

    bool progressShowing() const { return promise_.has_value(); }
    bool progressDismissible() const { return dismissible_; }
    QString progressMessage() const { return message_; }
    QUrl progressContent() const { return content_; }

    // The pop guard of route screens: false (refuse the pop) while a dialog is showing, hiding
    // it first when it is dismissible; true otherwise.
    Q_INVOKABLE bool allowPop();
    // Called by the snackbar host when the user presses the action of snackbar actionId.
    Q_INVOKABLE void triggerSnackAction(int actionId);

    // For QML: translate with the placeholders of a JavaScript object, in its key order
    // (Feedback.translate("Queued :count item(s) for upload.", {count: 3})).
    Q_INVOKABLE QString translate(const QString& text, const QJSValue& args = QJSValue()) const;
    Q_INVOKABLE void snack(const QString& message) { showSnackMessage(message); }
    Q_INVOKABLE void toast(const QString& message) { showToast(message); }
    Q_INVOKABLE void errorToast(const QString& message) { showErrorToast(message); }

Q_SIGNALS:
    void progressChanged();
    // actionId is 0 when the snackbar has no action; backgroundColor is a QColor or null (the
    // theme's colour).
    void snackRequested(const QString& text, const QVariant& backgroundColor, int durationMs,
                        const QString& actionLabel, int actionId);
    void hideSnackRequested();
    void toastBoxRequested(const QString& message, int durationMs);

private:
    friend class ProgressDialogGuard;
    struct Shown {
        QFuture<void> future;
        quint64 dialog = 0; // the dialog this show opened, 0 when one was already showing
    };
    Shown show(const ProgressDialogOptions& options);
    void hideIfCurrent(quint64 dialog);
    void emitSnack(const QString& text, const std::optional<QColor>& background, int durationMs,
                   const std::optional<SnackAction>& action);

    std::optional<QPromise<void>> promise_;
    QFuture<void> future_;
    quint64 currentDialog_ = 0;
    quint64 lastDialog_ = 0;
    bool dismissible_ = false;
    QString message_;
    QUrl content_;
    int lastActionId_ = 0;
    QHash<int, std::function<void()>> actions_;
};

// Shows the progress dialog for the life of the guard and hides it on destruction (also when an
// exception leaves the scope) — but only when this guard's show opened it, so a nested caller
// never closes an outer caller's dialog.
class ProgressDialogGuard {
public:
    explicit ProgressDialogGuard(const ProgressDialogOptions& options = {});
    ~ProgressDialogGuard();
    ProgressDialogGuard(const ProgressDialogGuard&) = delete;
    ProgressDialogGuard& operator=(const ProgressDialogGuard&) = delete;

    bool openedDialog() const { return dialog_ != 0; }
    QFuture<void> future() const { return future_; }
    // Hides now (if this guard opened the dialog and it is still showing).
    void hide();

private:
    QFuture<void> future_;
    quint64 dialog_ = 0;
};

// What the shared error view shows for an error: no connection, or "Something went wrong" with
// the error's message.
struct ErrorViewContent {
    Q_GADGET
    Q_PROPERTY(QUrl icon MEMBER icon)
    Q_PROPERTY(QString title MEMBER title)
    Q_PROPERTY(QString message MEMBER message)

public:
    QUrl icon;
    QString title;
    QString message;
};
ErrorViewContent errorViewContent(const AppError& error);

// Shortcuts on Feedback::instance().
void showSnackMessage(const QString& message, const SnackOptions& options = {});
void showToast(const QString& message, const ToastOptions& options = {});
void showErrorToast(const QString& message);
void showToastBox(const QString& message);
QFuture<void> showProgressDialog(const ProgressDialogOptions& options = {});
void hideProgressDialog();

} // namespace tessary
