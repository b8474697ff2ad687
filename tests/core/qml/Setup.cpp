/*
 * Backs the QML feedback tests with a probe object that opens dialogs and snackbars in C++ and
 * lets QML read back what became of them. Qt Quick Test holds one Setup for the whole run, and the
 * probe is a member of it, so its futures, guards and press count carry over from one QML test to
 * the next. Routes, shell types, the Feedback singleton and the probe are registered before any
 * QML loads. The confirmation dialog is looked up under the item attached to the root navigator
 * key, so a window item has to be attached first.
 */
#include "core/AppGlobals.h"
#include "core/ConfirmDialog.h"
#include "core/Feedback.h"
#include "shell/AppRoutes.h"
#include "shell/ShellQmlTypes.h"
#include "storage/AppError.h"

#include <QList>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>
#include <QtQuickTest>
#include <memory>
#include <stdexcept>

using namespace tessary;

// Drives the C++ side of the feedback helpers from the QML tests: the progress dialog's futures,
// the guard, snackbar actions, the error view's content and the confirmation dialog's outcome.
class FeedbackProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int actionPresses MEMBER actionPresses_ NOTIFY actionPressed)
    Q_PROPERTY(QString confirmResult MEMBER confirmResult_ NOTIFY confirmAnswered)

public:
    Q_INVOKABLE int showProgress(const QString& message, bool dismissible)
    {
        ProgressDialogOptions options;
        options.message = message;
        options.dismissible = dismissible;
        // The returned index is the future's position in futures_, which only grows, so it stays
        // valid for finished() during the whole run. The first call gives 0 and the next 1,
        // whichever of the two show methods made it.
        futures_.append(showProgressDialog(options));
        return static_cast<int>(futures_.size() - 1);
    }
    Q_INVOKABLE int showProgressContent(const QUrl& content)
    {
        ProgressDialogOptions options;
        options.content = content;
        futures_.append(showProgressDialog(options));
        return static_cast<int>(futures_.size() - 1);
    }
    Q_INVOKABLE bool finished(int index) const { return futures_.at(index).isFinished(); }
    Q_INVOKABLE void hideProgress() { hideProgressDialog(); }
    Q_INVOKABLE bool allowPop() { return Feedback::instance().allowPop(); }

    // Guards nest like the scopes of callers.
    Q_INVOKABLE bool openGuard(const QString& message)
    {
        ProgressDialogOptions options;
        options.message = message;
        // Holding the guard on the heap lets it outlive this call; it ends when closeGuard() pops
        // it, newest first.
        guards_.push_back(std::make_unique<ProgressDialogGuard>(options));
        return guards_.back()->openedDialog();
    }
    // Needs an earlier openGuard() that is still open, because pop_back() on an empty vector is
    // undefined.
    Q_INVOKABLE void closeGuard() { guards_.pop_back(); }
    Q_INVOKABLE bool failInsideGuard(const QString& message)
    {
        try {
            ProgressDialogOptions options;
            options.message = message;
            ProgressDialogGuard guard(options);
            // Throwing while the guard is in scope runs its destructor during unwinding, before
            // the handler returns true.
            throw std::runtime_error("the work failed");
        } catch (const std::runtime_error&) {
            return true;
        }
    }

    Q_INVOKABLE void snackFor(const QString& message, int durationMs)
    {
        SnackOptions options;
        options.durationMs = durationMs;
        showSnackMessage(message, options);
    }
    Q_INVOKABLE void snackWithAction(const QString& message, const QString& label)
    {
        SnackOptions options;
        options.action = SnackAction{label, [this] {
                                          // The count goes up before the signal, so a QML handler
                                          // already reads the new value.
                                          ++actionPresses_;
                                          Q_EMIT actionPressed();
                                      }};
        showSnackMessage(message, options);
    }
    Q_INVOKABLE void toastBox(const QString& message) { showToastBox(message); }

    Q_INVOKABLE QVariant errorView(bool noInternet, const QString& message) const
    {
        AppError error(message);
        error.noInternet = noInternet;
        return QVariant::fromValue(errorViewContent(error));
    }

    Q_INVOKABLE void attachWindow(QQuickItem* item) { rootNavigatorKey().attach(item); }
    // The confirmation dialog on the attached window, or null.
    Q_INVOKABLE QObject* confirmDialog() const
    {
        auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
        QObject* dialog = anchor ? anchor->window()->contentItem()->findChild<QObject*>(QStringLiteral("confirmDialog"))
                                 : nullptr;
        // Without explicit C++ ownership, the engine could garbage-collect a parentless object
        // returned from an invokable method.
        if (dialog)
            QQmlEngine::setObjectOwnership(dialog, QQmlEngine::CppOwnership);
        return dialog;
    }
    // Starts showConfirmDialog; confirmResult becomes "true" or "none" when it completes.
    Q_INVOKABLE void showConfirm(const QString& confirmLabel, const QString& message, const QString& title)
    {
        // Set before the coroutine starts, since it runs at once up to its first suspension and a
        // later write could overwrite the answer.
        confirmResult_ = QStringLiteral("pending");
        Q_EMIT confirmAnswered();
        // The lambda captures nothing: parameters are copied into the coroutine frame, while
        // captures would die with the temporary lambda at the end of this statement.
        [](FeedbackProbe* self, QString confirmLabel, QString message, QString title) -> QCoro::Task<> {
            const std::optional<bool> result = co_await showConfirmDialog(confirmLabel, message, title);
            self->confirmResult_ = result ? (*result ? QStringLiteral("true") : QStringLiteral("false"))
                                          : QStringLiteral("none");
            Q_EMIT self->confirmAnswered();
        }(this, confirmLabel, message, title);
    }

Q_SIGNALS:
    void actionPressed();
    void confirmAnswered();

private:
    QList<QFuture<void>> futures_;
    std::vector<std::unique_ptr<ProgressDialogGuard>> guards_;
    int actionPresses_ = 0;
    QString confirmResult_;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerAppRoutes();
        registerShellQmlTypes();
        Feedback::registerQmlSingleton();
        qmlRegisterSingletonInstance("Tessary.FeedbackProbe", 1, 0, "Probe", &probe_);
    }

private:
    FeedbackProbe probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(core_qml, Setup)

#include "Setup.moc"
