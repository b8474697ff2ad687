#include "browser/ReportedRun.h"

#include "core/Feedback.h"
#include "platform/Logger.h"

namespace tessary {

namespace {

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

} // namespace

void runShowingFailure(QCoro::Task<> run, QString what)
{
    // The returned task is dropped on purpose: it runs on by itself and shows its own failure.
    runReporting(std::move(run), std::move(what));
}

} // namespace tessary
