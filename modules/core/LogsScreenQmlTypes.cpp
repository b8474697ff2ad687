/*
 * Makes the logs model and the rating prompt importable from QML; call it before loading QML that
 * imports them.
 */
#include "core/LogsScreenQmlTypes.h"

#include "core/LogsScreenModel.h"
#include "core/RatingPrompt.h"

#include <QQmlEngine>

namespace tessary {

void registerLogsScreenQmlTypes()
{
    qmlRegisterType<LogsScreenModel>("Tessary.Logs", 1, 0, "LogsScreenModel");
    qmlRegisterSingletonType<RatingPrompt>("Tessary.Rating", 1, 0, "RatingPrompt", [](QQmlEngine*, QJSEngine*) -> QObject* {
        // Without this the engine would own the singleton and delete the C++ instance.
        QQmlEngine::setObjectOwnership(&RatingPrompt::instance(), QQmlEngine::CppOwnership);
        return &RatingPrompt::instance();
    });
}

} // namespace tessary
