/*
 * Sets up the Qt application, loads the root QML file and runs the event loop until the app ends.
 */
#include "core/AppMain.h"

#include <QApplication>
#include <QQmlApplicationEngine>
#include <QQuickStyle>
#include <QUrl>

namespace tessary {

int appMain(int argc, char** argv)
{
    QApplication app(argc, argv);
    // QStandardPaths builds the app data location from these two names, so changing either moves
    // that folder.
    QApplication::setApplicationName(QStringLiteral("Tessary"));
    QApplication::setOrganizationName(QStringLiteral("Tessary"));
    QApplication::setApplicationVersion(QStringLiteral(TESSARY_VERSION));
    QQuickStyle::setStyle(QStringLiteral("Material"));

    QQmlApplicationEngine engine;
    // Loading happens before exec(), when a direct exit() would have no effect. The queued
    // connection delivers it once the loop runs, and the process ends with code 1.
    QObject::connect(&engine, &QQmlApplicationEngine::objectCreationFailed, &app,
                     [] { QCoreApplication::exit(1); }, Qt::QueuedConnection);
    engine.load(QUrl(QStringLiteral("qrc:/qml/core/Main.qml")));
    return app.exec();
}

} // namespace tessary
