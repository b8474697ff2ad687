#pragma once

#include <QDateTime>
#include <QString>
#include <functional>

namespace tessary {

// Levels with their numeric values; records below the root level (INFO) are dropped before any
// listener sees them.
struct LogLevel {
    QString name;
    int value = 800;

    static LogLevel fine() { return {QStringLiteral("FINE"), 500}; }
    static LogLevel info() { return {QStringLiteral("INFO"), 800}; }
    static LogLevel warning() { return {QStringLiteral("WARNING"), 900}; }
    static LogLevel severe() { return {QStringLiteral("SEVERE"), 1000}; }
};

struct LogRecord {
    LogLevel level;
    QString message;
    QString loggerName;
    QDateTime time; // local time of creation
    QString error;      // text form of the error object, if any (not stored)
    QString stackTrace; // empty when the record has none
};

// A named logger. Loggers are cheap handles; every record goes to the listeners of the root,
// synchronously, on the calling thread (listeners must therefore be thread-safe).
class Logger {
public:
    explicit Logger(QString name) : name_(std::move(name)) {}

    const QString& name() const { return name_; }
    void log(const LogLevel& level, const QString& message, const QString& error = {},
             const QString& stackTrace = {}) const;
    void fine(const QString& message) const { log(LogLevel::fine(), message); }
    void info(const QString& message) const { log(LogLevel::info(), message); }
    void warning(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const
    {
        log(LogLevel::warning(), message, error, stackTrace);
    }
    void severe(const QString& message, const QString& error = {}, const QString& stackTrace = {}) const
    {
        log(LogLevel::severe(), message, error, stackTrace);
    }

private:
    QString name_;
};

// The logger most service code uses.
const Logger& instanceLogger();

// The root of every logger: its level and its record listeners.
class RootLogger {
public:
    using Listener = std::function<void(const LogRecord&)>;

    static void setLevel(const LogLevel& level);
    static int level();
    // Returns an id for removeListener.
    static int addListener(Listener listener);
    static void removeListener(int id);
};

} // namespace tessary
