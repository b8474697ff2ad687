/*
 * Awaits a task and turns its failure into a log line and a toast, so a standard exception ends
 * here even when nobody awaits the result.
 */
#include "browser/listing/ReportedRun.h"

#include "core/Feedback.h"
#include "platform/Logger.h"

#include <exception>

namespace tessary {

QCoro::Task<> runReporting(QCoro::Task<> run, QString what)
{
    QString failure;
    try {
        co_await std::move(run);
        co_return;
    } catch (const std::exception& error) {
        failure = QString::fromUtf8(error.what());
    }
    instanceLogger().warning(what + QStringLiteral(" failed: ") + failure);
    showErrorToast(failure);
}

} // namespace tessary
