#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUrl>
#include <QVariantMap>
#include <QCoro/QCoroTask>
#include <memory>

namespace tessary {

// Opens a QML dialog on the window of the root navigator (rootNavigatorKey) and completes with its
// answer. The component is a Dialog given `properties` and "reply", an object whose
// answer(bool confirmed) it calls once; it is opened with open(). The dialog belongs to the
// window's content, so it goes with the window even when it is never answered. Throws
// std::logic_error without a window, or when the component cannot be built.
QCoro::Task<bool> askQmlDialog(QUrl component, QVariantMap properties);

class QmlDialogReply;

// A QML dialog that stays open over several answers, for a dialog whose choice starts work it
// waits for (and stays up after a failed attempt). It is built and opened like askQmlDialog's;
// besides answer(bool) it may call reply.choose(name) for one of several buttons. The session
// closes the dialog when it ends.
class QmlDialogSession {
public:
    QmlDialogSession(QUrl component, QVariantMap properties);
    ~QmlDialogSession();
    QmlDialogSession(const QmlDialogSession&) = delete;
    QmlDialogSession& operator=(const QmlDialogSession&) = delete;

    // The next choice: the name given to choose(), "confirm" for answer(true), and "" for
    // answer(false), a cancel or a dismissal. Choices made while nobody waited are kept in order.
    QCoro::Task<QString> nextChoice();
    // Closes the dialog (it answers nothing more).
    void close();

private:
    std::unique_ptr<QmlDialogReply> reply_;
    QPointer<QObject> dialog_;
    QStringList pending_;
};

} // namespace tessary
