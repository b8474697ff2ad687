#pragma once

#include "platform/Logger.h"

#include <QStringList>

namespace tessary::test {

// Records of the logger "instance" while alive, as "LEVEL message".
class LogCapture {
public:
    LogCapture()
        : id_(RootLogger::addListener([this](const LogRecord& record) {
              if (record.loggerName == QLatin1String("instance"))
                  lines_.append(record.level.name + u' ' + record.message);
          }))
    {
    }
    ~LogCapture() { RootLogger::removeListener(id_); }
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    const QStringList& lines() const { return lines_; }

private:
    int id_;
    QStringList lines_;
};

} // namespace tessary::test
