/*
 * Adds the transfers page as a child route whose arguments function ignores both of its parameters
 * and always passes filterIndex 1, the number of TransfersTab::running.
 */
#include "transfers/TransfersRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

void registerTransfersRoutes(RouteTable& table)
{
    table.addChild(QStringLiteral("transfers"), QStringLiteral("transfers"), RoutePageKind::Builder,
                   QStringLiteral("transfers"), QStringLiteral("TransfersScreen"))
        .arguments = [](const RouteMatch&, const QVariant&) {
            return QVariantMap{{QStringLiteral("filterIndex"), 1}}; // in progress
        };
}

} // namespace tessary
