#pragma once

#include "platform/BoxStore.h"
#include "platform/Logger.h"

#include <QDateTime>
#include <QList>
#include <QMetaType>
#include <QString>
#include <optional>
#include <qcoro/qcorotask.h>
#include <stdexcept>

namespace tessary {

// One stored log record (box record type id 3).
struct InAppLoggerMessage {
    QString message;
    QString level = QStringLiteral("INFO");
    QDateTime createdAt;
    std::optional<QString> context;    // the logger's name
    std::optional<QString> stacktrace; // the record's stack trace text, when it has one

    static constexpr int typeId = 3;

    // "InAppLoggerMessage(message: ..., level: ..., createdAt: ...)", for diagnostics.
    QString toString() const;
    bool operator==(const InAppLoggerMessage&) const = default;
};

// The box record encoding of InAppLoggerMessage: a field count byte, then per field its number
// byte and its typed value. Start-up registers it under InAppLoggerMessage::typeId.
class InAppLoggerMessageAdapter : public BoxAdapter<InAppLoggerMessage> {
public:
    InAppLoggerMessage read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const InAppLoggerMessage& value) const override;
};

// The name of the box holding the records, and of the logger the router reports navigation
// through (its records are neither printed nor stored).
inline const QString inAppLoggerBoxName = QStringLiteral("InAppLogger");
inline const QString routerLoggerName = QStringLiteral("router");

// A light handle on the box "InAppLogger", which must be open. Creating one trims the box to
// maxEntries, dropping the oldest records.
class InAppLogger {
public:
    static constexpr int maxEntries = 20000;

    InAppLogger(); // throws BoxError when the box is not open

    void trim();
    QList<InAppLoggerMessage> all() const; // newest first
    QList<InAppLoggerMessage> byContext(const QString& name) const; // newest first
    // Deletes every record, or those whose context equals the given one.
    void clear(const std::optional<QString>& context = std::nullopt);

    // The record sink: masks secrets, prints "[LEVEL] [time] message" and stores the record.
    // Callable from any thread; records of other threads are printed at once and stored by the
    // thread that owns the application object.
    static void onRecord(const LogRecord& record);
};

// Sets the root level to INFO and installs InAppLogger::onRecord as the root logger's listener
// (replacing an earlier installation, so calling it twice stores each record once).
void initLogging(InAppLogger& logger);
// Removes the listener installed by initLogging (tests, shutdown).
void stopLogging();

class LogExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Writes the records (all, or those of one logger) newest first as CSV into
// "tessary_log_<local ISO time>.csv" in the Downloads folder (desktop) or the temporary folder
// (mobile) and tells the user. Returns the file path; throws LogExportError, after telling the
// user, when the file cannot be written.
QCoro::Task<QString> exportLogsCsv(const InAppLogger& logger, std::optional<QString> context = std::nullopt);

// The CSV text of the given records (header line included), as exportLogsCsv writes it.
QByteArray logsCsv(const QList<InAppLoggerMessage>& records);

} // namespace tessary

Q_DECLARE_METATYPE(tessary::InAppLoggerMessage)
