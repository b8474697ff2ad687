#include "shell/AppRoutes.h"

#include <QApplication>
#include <gtest/gtest.h>

// Every test program gets a Qt application (offscreen unless told otherwise), so coroutines,
// sockets, D-Bus and widgets work as they do in the app, and the app's routes.
int main(int argc, char** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    tessary::registerAppRoutes();
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
