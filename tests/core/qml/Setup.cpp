#include "core/Feedback.h"
#include "shell/ShellQmlTypes.h"
#include "storage/AppError.h"

#include <QList>
#include <QQmlEngine>
#include <QtQuickTest>
#include <memory>
#include <stdexcept>

using namespace tessary;

// Drives the C++ side of the feedback helpers from the QML tests: the progress dialog's futures,
// the guard, snackbar actions and the error view's content.
class FeedbackProbe : public QObject {
    Q_OBJECT
    Q_PROPERTY(int actionPresses MEMBER actionPresses_ NOTIFY actionPressed)

public:
    Q_INVOKABLE int showProgress(const QString& message, bool dismissible)
    {
        ProgressDialogOptions options;
        options.message = message;
        options.dismissible = dismissible;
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
        guards_.push_back(std::make_unique<ProgressDialogGuard>(options));
        return guards_.back()->openedDialog();
    }
    Q_INVOKABLE void closeGuard() { guards_.pop_back(); }
    Q_INVOKABLE bool failInsideGuard(const QString& message)
    {
        try {
            ProgressDialogOptions options;
            options.message = message;
            ProgressDialogGuard guard(options);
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

Q_SIGNALS:
    void actionPressed();

private:
    QList<QFuture<void>> futures_;
    std::vector<std::unique_ptr<ProgressDialogGuard>> guards_;
    int actionPresses_ = 0;
};

class Setup : public QObject {
    Q_OBJECT

public Q_SLOTS:
    void applicationAvailable()
    {
        registerShellQmlTypes();
        Feedback::registerQmlSingleton();
        qmlRegisterSingletonInstance("Tessary.FeedbackProbe", 1, 0, "Probe", &probe_);
    }

private:
    FeedbackProbe probe_;
};

QUICK_TEST_MAIN_WITH_SETUP(core_qml, Setup)

#include "Setup.moc"
