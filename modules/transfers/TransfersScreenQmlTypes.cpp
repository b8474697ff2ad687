#include "transfers/TransfersScreenQmlTypes.h"

#include "transfers/TransferListModel.h"
#include "transfers/TransfersScreenRoute.h"

#include <QQmlEngine>

namespace tessary {

void registerTransfersScreenQmlTypes()
{
    const char* uri = "Tessary.Transfers";
    qmlRegisterType<TransferListModel>(uri, 1, 0, "TransferListModel");
    qmlRegisterSingletonType<TransfersScreenRoute>(uri, 1, 0, "TransfersRoute",
                                                   [](QQmlEngine*, QJSEngine*) { return new TransfersScreenRoute; });
}

} // namespace tessary
