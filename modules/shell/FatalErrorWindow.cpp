/*
 * Loads the error window in a QML engine local to the coroutine, then suspends until the window is
 * hidden. The engine lives in the coroutine's frame, so it and the window last as long as the
 * wait.
 */
#include "shell/FatalErrorWindow.h"

#include <QCoro/QCoroSignal>
#include <QQmlApplicationEngine>
#include <QQuickWindow>
#include <QTimer>
#include <QUrl>
#include <stdexcept>

namespace tessary {

QCoro::Task<> FatalErrorWindow::show(QString message)
{
    QQmlApplicationEngine engine;
    // Set before load(), which creates the root object and gives it these values.
    engine.setInitialProperties({{QStringLiteral("message"), message}});
    engine.load(QUrl(QStringLiteral("qrc:/qml/shell/FatalErrorWindow.qml")));
    auto* window = engine.rootObjects().isEmpty() ? nullptr : qobject_cast<QQuickWindow*>(engine.rootObjects().first());
    if (!window)
        throw std::runtime_error("The error window could not be shown");

    bool autoCloseSet = false;
    const int autoCloseMs = qEnvironmentVariableIntValue("TESSARY_FATAL_WINDOW_AUTOCLOSE_MS", &autoCloseSet);
    if (autoCloseSet)
        QTimer::singleShot(autoCloseMs, window, &QQuickWindow::close);

    // visibleChanged also fires when a window appears, so visibility is checked again after each
    // signal.
    while (window->isVisible())
        co_await qCoro(window, &QWindow::visibleChanged);
}

} // namespace tessary
