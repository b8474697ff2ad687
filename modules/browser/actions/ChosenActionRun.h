#pragma once

#include "core/Feedback.h"
#include "platform/Logger.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <exception>
#include <memory>

namespace tessary {

// Runs an action picked from a menu by itself once the menu has answered: the action lives as
// long as its run, and a failure is logged under the action's name and shown as a toast, since
// nobody awaits the run to hear of it.
template <typename Action>
QCoro::Task<> runChosenAction(std::unique_ptr<Action> action, QString logName)
{
    QString failure;
    try {
        co_await action->run();
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    instanceLogger().warning(logName + QStringLiteral(" failed: ") + failure);
    showErrorToast(failure);
}

} // namespace tessary
