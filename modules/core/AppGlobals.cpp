#include "core/AppGlobals.h"

#include "core/AppSettings.h"

#include <stdexcept>

namespace tessary {

namespace {

QString& versionSlot()
{
    static QString version;
    return version;
}

AppSettings*& settingsSlot()
{
    static AppSettings* settings = nullptr;
    return settings;
}

template <typename T>
T& require(T* object, const char* name)
{
    if (!object)
        throw std::logic_error(std::string(name) + " is not available before start-up has set it");
    return *object;
}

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
    return require(settingsSlot(), "appSettings");
}

void setAppSettings(AppSettings* settings)
{
    settingsSlot() = settings;
}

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
