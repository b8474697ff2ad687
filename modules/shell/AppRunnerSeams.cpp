/*
 * Pins the C runtime's number parsing and formatting to the C locale and passes the end of the
 * mounts on to the app's one DriveMount.
 */
#include "shell/AppRunnerSeams.h"

#include "core/ServicesNotAvailable.h"
#include "shell/DriveMount.h"

#include <clocale>

namespace tessary {

void initMediaPlayer()
{
    std::setlocale(LC_NUMERIC, "C");
}

QCoro::Task<> registerUrlScheme()
{
    // The co_return below makes this a coroutine, so the exception reaches whoever awaits the
    // task.
    throw NotAvailableYetError(QStringLiteral("Registering the tessary URL scheme"));
    co_return;
}

void selectHighRefreshRate()
{
    throw NotAvailableYetError(QStringLiteral("Selecting the display refresh rate"));
}

QCoro::Task<> stopMounts()
{
    co_await DriveMount::instance().killMountProcesses();
}

} // namespace tessary
