/*
 * Filters records by one process-wide level and hands the rest to the registered listeners. The
 * level is atomic, so dropped records take no lock.
 */
#include "platform/Logger.h"

#include "platform/Clock.h"

#include <QMap>
#include <QReadWriteLock>
#include <atomic>

namespace tessary {

namespace {
std::atomic<int> rootLevel{800};
QReadWriteLock listenersLock;
QMap<int, RootLogger::Listener> listeners;
int nextListenerId = 1;
} // namespace

void Logger::log(const LogLevel& level, const QString& message, const QString& error,
                 const QString& stackTrace) const
{
    if (level.value < rootLevel.load())
        return;
    const LogRecord record{level, message, name_, Clock::now(), error, stackTrace};
    // The read lock is held while listeners run, so they must not add or remove listeners: the
    // write lock would wait for this one.
    QReadLocker lock(&listenersLock);
    for (const auto& listener : std::as_const(listeners))
        listener(record);
}

const Logger& instanceLogger()
{
    static const Logger logger(QStringLiteral("instance"));
    return logger;
}

void RootLogger::setLevel(const LogLevel& level) { rootLevel = level.value; }

int RootLogger::level() { return rootLevel.load(); }

int RootLogger::addListener(Listener listener)
{
    QWriteLocker lock(&listenersLock);
    // Ids only count up, so a removed listener's id is not handed to a later one.
    const int id = nextListenerId++;
    listeners.insert(id, std::move(listener));
    return id;
}

void RootLogger::removeListener(int id)
{
    QWriteLocker lock(&listenersLock);
    listeners.remove(id);
}

} // namespace tessary
