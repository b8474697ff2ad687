/*
 * Makes the list model known to QML by name only, since C++ creates it, and the route reader as a
 * singleton that the factory makes for each engine, which then owns it. It must run before QML
 * that imports the module is loaded.
 */
#include "transfers/TransfersScreenQmlTypes.h"

#include "transfers/TransferListModel.h"
#include "transfers/TransfersScreenRoute.h"

#include <QQmlEngine>

namespace tessary {

void registerTransfersScreenQmlTypes()
{
    const char* uri = "Tessary.Transfers";
    qmlRegisterUncreatableType<TransferListModel>(uri, 1, 0, "TransferListModel",
                                                  QStringLiteral("Made by transfersScreens.listModel(page)"));
    qmlRegisterSingletonType<TransfersScreenRoute>(uri, 1, 0, "TransfersRoute",
                                                   [](QQmlEngine*, QJSEngine*) { return new TransfersScreenRoute; });
}

} // namespace tessary
