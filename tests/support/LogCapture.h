#pragma once

#include "platform/Logger.h"

#include <QStringList>

namespace tessary::test {

// Records of one logger ("instance" unless named) while alive, as "LEVEL message".
class LogCapture {
public:
    explicit LogCapture(QString loggerName = QStringLiteral("instance"))
        : id_(RootLogger::addListener([this, name = std::move(loggerName)](const LogRecord& record) {
              if (record.loggerName == name)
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
