/*
 * Returns the injected info when there is one, else asks the kernel and the firmware tables afresh
 * on each call.
 */
#include "platform/DeviceInfo.h"

#include <QFile>
#include <sys/utsname.h>

namespace tessary {

namespace {

std::optional<DeviceInfo>& injected()
{
    static std::optional<DeviceInfo> info;
    return info;
}

QString productName()
{
    QFile file(QStringLiteral("/sys/devices/virtual/dmi/id/product_name"));
    // An unreadable file gives an empty name; trimming drops the newline that ends the sysfs
    // value.
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()).trimmed() : QString();
}

} // namespace

DeviceInfo DeviceInfo::current()
{
    if (injected())
        return *injected();
    utsname system {};
    const QString machine = ::uname(&system) == 0 ? QString::fromUtf8(system.machine) : QString();
    // androidSdkLevel keeps its default of 0.
    return DeviceInfo{machine, productName()};
}

void DeviceInfo::setForTesting(std::optional<DeviceInfo> info)
{
    injected() = std::move(info);
}

} // namespace tessary
