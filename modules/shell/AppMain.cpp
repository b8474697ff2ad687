#include "shell/AppMain.h"

#include "browser/preview/MpvVideoItem.h"
#include "core/CrashReporter.h"
#include "shell/AppRunner.h"
#include "shell/FatalErrorWindow.h"
#include "shell/TerminationSignals.h"

#include <QApplication>
#include <QQuickStyle>
#include <QTimer>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <sys/prctl.h>

namespace tessary {

namespace {

QCoro::Task<> quit(AppRunner& runner);

// Runs start-up. A failure is recorded by the crash reporter, printed to standard error and shown
// in the fatal-error window; closing that window ends the process with exit code 1, so a failed
// start never leaves an invisible process behind.
QCoro::Task<> start(AppRunner& runner, CrashReporter& reporter)
{
    QString failure;
    try {
        co_await runner.runApplication();
        // Only a started app quits through the orderly shutdown; the error window's own close
        // must not turn a failed start into exit code 0.
        QObject::connect(qGuiApp, &QGuiApplication::lastWindowClosed, &runner, [&runner] { quit(runner); });
        onTerminationSignal([&runner] { quit(runner); });
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    std::fprintf(stderr, "Tessary could not start: %s\n", failure.toUtf8().constData());
    std::fflush(stderr);
    co_await reporter.capture(QStringLiteral("Start-up failed"), failure);
    try {
        co_await FatalErrorWindow::show(failure);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "%s\n", error.what());
    }
    QCoreApplication::exit(1);
}

// The window was closed (or the tray's quit chosen): flush what must survive, then exit.
QCoro::Task<> quit(AppRunner& runner)
{
    int exitCode = 0;
    try {
        co_await runner.shutdown();
    } catch (const std::exception& error) {
        std::fprintf(stderr, "Tessary could not shut down cleanly: %s\n", error.what());
        exitCode = 1;
    }
    QCoreApplication::exit(exitCode);
}

} // namespace

int appMain(int argc, char** argv)
{
    // Before anything holds a key: a crash must never write the process's memory (master keys,
    // derived keys, the S3 secret) to a core file, and no other process of the user may read it.
    if (prctl(PR_SET_DUMPABLE, 0, 0, 0, 0) != 0) {
        std::fprintf(stderr, "Tessary could not turn off core dumps: %s\n", std::strerror(errno));
        return 1;
    }
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    QApplication::setOrganizationName(QStringLiteral("Tessary"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARY_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));
    // The desktop player draws through OpenGL; before the first window is made.
    MpvVideoItem::requestOpenGlScene();
    // Quitting waits for the queue flush and the mount stop; the last window closing starts it.
    QApplication::setQuitOnLastWindowClosed(false);

    CrashReporter reporter(configureCrashReporting());
    CrashReporter::install(&reporter);
    int result = 0;
    {
        AppRunner runner;
        QTimer::singleShot(0, &runner, [&runner, &reporter] { start(runner, reporter); });
        result = QApplication::exec();
    }
    CrashReporter::install(nullptr);
    return result;
}

} // namespace tessary
