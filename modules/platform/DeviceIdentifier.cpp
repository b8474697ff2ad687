/*
 * Yields an identifier only when the platform has a stable one and a source is installed, and none
 * otherwise.
 */
#include "platform/DeviceIdentifier.h"

#include "platform/Platform.h"

#include <QMutex>

namespace tessary {

namespace {
QMutex mutex;
std::function<std::optional<QString>()> testSource;
} // namespace

std::optional<QString> DeviceIdentifier::read()
{
    if (!Platform::hasStableDeviceIdentifier())
        return std::nullopt;
    QMutexLocker lock(&mutex);
    // The source is called with the mutex held, so it must not call back into this class.
    return testSource ? testSource() : std::nullopt;
}

void DeviceIdentifier::setSourceForTesting(std::function<std::optional<QString>()> source)
{
    QMutexLocker lock(&mutex);
    testSource = std::move(source);
}

void DeviceIdentifier::reset() { setSourceForTesting({}); }

} // namespace tessary
