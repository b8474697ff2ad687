/*
 * Adds the core screens to the route table, where "about" and "changelog" share one QML module and
 * both log paths open the same LogsScreen.
 */
#include "core/CoreRoutes.h"

#include "core/RouteTable.h"

namespace tessary {

void registerCoreRoutes(RouteTable& table)
{
    using K = RoutePageKind;
    const QString about = QStringLiteral("core/about");
    const QString logs = QStringLiteral("core/logs");
    table.addChild(QStringLiteral("about"), std::nullopt, K::Builder, about, QStringLiteral("AboutScreen"));
    table.addChild(QStringLiteral("changelog"), std::nullopt, K::Builder, about, QStringLiteral("ChangelogScreen"));
    table.addChild(QStringLiteral("logs"), std::nullopt, K::Builder, logs, QStringLiteral("LogsScreen"));
    // "logs/sync" hands the screen loggerName "sync"; plain "logs" sets no arguments, which is the
    // only difference between the two routes.
    table.addChild(QStringLiteral("logs/:loggerName"), std::nullopt, K::Builder, logs, QStringLiteral("LogsScreen"))
        .arguments = [](const RouteMatch& match, const QVariant&) {
            return QVariantMap{{QStringLiteral("loggerName"), match.params.value(QStringLiteral("loggerName"))}};
        };
}

} // namespace tessary
