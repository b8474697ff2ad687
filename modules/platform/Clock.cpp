/*
 * Serves the current time from an installed test source, else from the system clock, with one
 * mutex guarding the source.
 */
#include "platform/Clock.h"

#include <QMutex>

namespace tessary {

namespace {
QMutex mutex;
std::function<QDateTime()> testSource;
} // namespace

QDateTime Clock::now()
{
    QMutexLocker lock(&mutex);
    // The source runs under the lock, so it must not call Clock.
    return testSource ? testSource() : QDateTime::currentDateTime();
}

void Clock::setForTesting(std::function<QDateTime()> source)
{
    QMutexLocker lock(&mutex);
    testSource = std::move(source);
}

void Clock::reset() { setForTesting({}); }

} // namespace tessary
