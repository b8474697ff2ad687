/*
 * Holds the process-wide values that code outside the screens reaches through plain functions:
 * version, settings and the two root view handles. Start-up calls the setters; readers must come
 * after it.
 */
#include "core/AppGlobals.h"

#include "core/AppSettings.h"
#include "platform/ProcessSlot.h"

#include <stdexcept>

namespace tessary {

namespace {

// An empty string means not set, so setting an empty version makes appVersion throw again.
QString& versionSlot()
{
    static QString version;
    return version;
}

ProcessSlot<AppSettings> settingsSlot("appSettings");

} // namespace

QString appVersion()
{
    if (versionSlot().isEmpty())
        throw std::logic_error("appVersion is not available before start-up has set it");
    return versionSlot();
}

void setAppVersion(QString version)
{
    versionSlot() = std::move(version);
}

AppSettings& appSettings()
{
    return settingsSlot.get();
}

void setAppSettings(AppSettings* settings)
{
    settingsSlot.set(settings);
}

void setThreadAppSettings(AppSettings* settings)
{
    settingsSlot.setForThisThread(settings);
}

// Every call returns the same handle, so attaching an object through one reference shows for all
// callers. The handle does not own the object.
RootHandle& rootNavigatorKey()
{
    static RootHandle handle;
    return handle;
}

RootHandle& rootScaffoldMessengerKey()
{
    static RootHandle handle;
    return handle;
}

} // namespace tessary
