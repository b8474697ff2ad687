/*
 * Captures log records, prints them to the console, keeps them in a persistent box and exports
 * them as CSV. initLogging hooks onRecord into the root logger; each record is masked, printed
 * and, once the box is open, stored through the adapter's field format. Reading returns the newest
 * record first and shows damaged entries as SEVERE lines instead of failing. Exporting reads the
 * same lists, writes a file and tells the user how it went.
 */
#include "core/InAppLogger.h"

#include "core/Feedback.h"
#include "core/Translate.h"
#include "platform/Platform.h"
#include "platform/SecretMask.h"

#include <QDir>
#include <QFile>
#include <QHash>
#include <QStandardPaths>
#include <algorithm>
#include <cstdio>
#include <mutex>

namespace tessary {

namespace {

// These numbers are written into each stored record, so renumbering a field would make existing
// records read wrongly.
enum Field { MessageField = 0, LevelField = 1, CreatedAtField = 2, ContextField = 3, StacktraceField = 4 };

const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd HH:mm:ss.zzz");

QVariant optionalValue(const std::optional<QString>& value)
{
    return value ? QVariant(*value) : QVariant();
}

std::optional<QString> optionalText(const QVariant& value)
{
    if (value.isNull())
        return std::nullopt;
    return value.toString();
}

Box& loggerBox()
{
    return BoxStore::instance().box(inAppLoggerBoxName);
}

// A record that cannot be read stays visible as a SEVERE line instead of hiding every other one.
InAppLoggerMessage unreadableRecord(const QString& reason)
{
    return {QStringLiteral("Unreadable log record: ") + reason, QStringLiteral("SEVERE"), QDateTime(),
            QString(QStringLiteral("InAppLogger")), std::nullopt};
}

InAppLoggerMessage toMessage(const QVariant& value)
{
    // Converting a value of a foreign type would quietly give a default message; the check shows
    // the unexpected type instead.
    if (value.metaType() != QMetaType::fromType<InAppLoggerMessage>())
        return unreadableRecord(QStringLiteral("a value of type ") + QString::fromLatin1(value.typeName()));
    return value.value<InAppLoggerMessage>();
}

// Walks the box order backwards: values A, B, C come out as C, B, A.
QList<InAppLoggerMessage> newestFirst(const QList<QVariant>& values)
{
    QList<InAppLoggerMessage> records;
    records.reserve(values.size());
    for (auto it = values.crbegin(); it != values.crend(); ++it)
        records.append(toMessage(*it));
    return records;
}

std::mutex consoleMutex;

// The newline is part of the single write made under the lock, so lines from different threads do
// not mix. Flushing at once keeps the line even if the process dies right after.
void printLine(std::FILE* stream, const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    const std::lock_guard lock(consoleMutex);
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), stream);
    std::fflush(stream);
}

// Wraps a CSV field so that commas and line breaks stay inside it, and doubles inner quotes: a "b"
// becomes "a ""b""".
QByteArray quoted(const QString& field)
{
    QString text = field;
    text.replace(QLatin1Char('"'), QLatin1String("\"\""));
    return '"' + text.toUtf8() + '"';
}

// Guards listenerId, which initLogging and stopLogging both change.
std::mutex listenerMutex;
std::optional<int> listenerId;

} // namespace

QString InAppLoggerMessage::toString() const
{
    return QStringLiteral("InAppLoggerMessage(message: %1, level: %2, createdAt: %3)")
        .arg(message, level, createdAt.toString(dateTimeFormat));
}

// Reads a count and then that many pairs of field number and value, in whatever order they come.
// Unknown numbers are ignored and a missing level becomes "INFO". A missing message or time throws
// BoxError, from which all() makes a placeholder line.
InAppLoggerMessage InAppLoggerMessageAdapter::read(BoxReader& reader) const
{
    QHash<int, QVariant> fields;
    const int count = reader.readByte();
    for (int i = 0; i < count; ++i) {
        const int field = reader.readByte();
        fields.insert(field, reader.readValue());
    }
    const QVariant message = fields.value(MessageField);
    const QVariant createdAt = fields.value(CreatedAtField);
    if (message.typeId() != QMetaType::QString)
        throw BoxError("InAppLoggerMessage without a message");
    if (createdAt.typeId() != QMetaType::QDateTime)
        throw BoxError("InAppLoggerMessage without a creation time");
    const QVariant level = fields.value(LevelField);
    return {message.toString(), level.isNull() ? QStringLiteral("INFO") : level.toString(),
            createdAt.toDateTime(), optionalText(fields.value(ContextField)),
            optionalText(fields.value(StacktraceField))};
}

void InAppLoggerMessageAdapter::write(BoxWriter& writer, const InAppLoggerMessage& value) const
{
    // The number of pairs that follow; it has to match the writes below, since read loops exactly
    // this often. Absent optionals are written as null values rather than left out, so the count
    // stays fixed.
    writer.writeByte(5);
    writer.writeByte(MessageField);
    writer.writeValue(value.message);
    writer.writeByte(LevelField);
    writer.writeValue(value.level);
    writer.writeByte(CreatedAtField);
    writer.writeValue(value.createdAt);
    writer.writeByte(ContextField);
    writer.writeValue(optionalValue(value.context));
    writer.writeByte(StacktraceField);
    writer.writeValue(optionalValue(value.stacktrace));
}

InAppLogger::InAppLogger()
{
    loggerBox();
    trim();
}

// With three records over maxEntries, excess runs 3, 2, 1 and the first record is removed each
// time; at or below the limit the loop does not start. onRecord adds without trimming, so the box
// can pass the limit between calls.
void InAppLogger::trim()
{
    Box& box = loggerBox();
    for (int excess = box.size() - maxEntries; excess > 0; --excess)
        box.removeAt(0);
}

// Tries to read everything at once and goes key by key only when that throws. A placeholder takes
// the place of its damaged record, so the order is kept.
QList<InAppLoggerMessage> InAppLogger::all() const
{
    Box& box = loggerBox();
    try {
        return newestFirst(box.values());
    } catch (const BoxError&) {
        // Read one by one so a damaged record only replaces itself.
        QList<QVariant> values;
        for (const QVariant& key : box.keys()) {
            try {
                if (auto value = box.get(key))
                    values.append(*value);
            } catch (const BoxError& error) {
                values.append(QVariant::fromValue(unreadableRecord(QString::fromUtf8(error.what()))));
            }
        }
        return newestFirst(values);
    }
}

// Records without a logger name never match. Placeholders for unreadable records carry the context
// "InAppLogger" and appear only under that name.
QList<InAppLoggerMessage> InAppLogger::byContext(const QString& name) const
{
    QList<InAppLoggerMessage> records = all();
    records.removeIf([&name](const InAppLoggerMessage& record) { return record.context != name; });
    return records;
}

void InAppLogger::clear(const std::optional<QString>& context)
{
    Box& box = loggerBox();
    if (!context) {
        box.clear();
        return;
    }
    for (const QVariant& key : box.keys()) {
        std::optional<QVariant> value;
        try {
            value = box.get(key);
        } catch (const BoxError&) {
            continue; // an unreadable record belongs to no logger
        }
        // A value of a foreign type reads as context "InAppLogger" through toMessage, so clearing
        // that name removes it too.
        if (value && toMessage(*value).context == *context)
            box.remove(key);
    }
}

// Runs for each record the root logger passes on. Router records are dropped from both console and
// box. Masking comes before either output, so both get the same masked message.
void InAppLogger::onRecord(const LogRecord& record)
{
    if (record.loggerName == routerLoggerName)
        return;
    const QString message = maskSecrets(record.message);
    printLine(stdout, QStringLiteral("[%1] [%2] %3")
                          .arg(record.level.name, record.time.toString(dateTimeFormat), message));
    BoxStore& store = BoxStore::instance();
    if (!store.isBoxOpen(inAppLoggerBoxName))
        return; // before start-up opened the store, records reach the console only
    // An empty logger name or stack trace is stored as absent rather than as an empty string; the
    // stack trace is masked like the message.
    const InAppLoggerMessage stored{
        message, record.level.name, record.time,
        record.loggerName.isEmpty() ? std::nullopt : std::optional(record.loggerName),
        record.stackTrace.isEmpty() ? std::nullopt : std::optional(maskSecrets(record.stackTrace))};
    try {
        store.box(inAppLoggerBoxName).add(QVariant::fromValue(stored));
    } catch (const std::exception& error) {
        // Logging this failure through the loggers would come straight back here.
        printLine(stderr, QStringLiteral("Failed to store a log record: ") + QString::fromUtf8(error.what()));
    }
}

// Calling it again replaces the earlier listener, so records are never printed or stored twice.
// The unused parameter obliges the caller to have built an InAppLogger first.
void initLogging(InAppLogger&)
{
    RootLogger::setLevel(LogLevel::info());
    const std::lock_guard lock(listenerMutex);
    if (listenerId)
        RootLogger::removeListener(*listenerId);
    listenerId = RootLogger::addListener(&InAppLogger::onRecord);
}

void stopLogging()
{
    const std::lock_guard lock(listenerMutex);
    if (listenerId)
        RootLogger::removeListener(*listenerId);
    // Forgetting the id makes a second stop harmless and lets initLogging start afresh.
    listenerId.reset();
}

// Context, message and stack trace are quoted because they may hold commas or line breaks; time
// and level are written bare. An absent context or trace becomes "", and a placeholder's invalid
// time leaves the first column empty.
QByteArray logsCsv(const QList<InAppLoggerMessage>& records)
{
    QByteArray csv = "created_at,level,context,message,stacktrace\n";
    for (const auto& record : records) {
        csv += record.createdAt.toString(dateTimeFormat).toUtf8() + ',' + record.level.toUtf8() + ','
               + quoted(record.context.value_or(QString())) + ',' + quoted(record.message) + ','
               + quoted(record.stacktrace.value_or(QString())) + '\n';
    }
    return csv;
}

namespace {

QString exportFolder()
{
    const auto location = Platform::exportsToDownloads() ? QStandardPaths::DownloadLocation : QStandardPaths::TempLocation;
    const QString folder = QStandardPaths::writableLocation(location);
    if (folder.isEmpty())
        throw LogExportError("This system has no Downloads folder.");
    if (!QDir().mkpath(folder))
        throw LogExportError(QStringLiteral("Cannot create the folder %1").arg(folder).toStdString());
    return folder;
}

void writeFile(const QString& path, const QByteArray& contents)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        throw LogExportError(QStringLiteral("Cannot create %1: %2").arg(path, file.errorString()).toStdString());
    // Both checks are needed: write may only fill QFile's buffer, and a full disk can then show up
    // no sooner than flush.
    const bool written = file.write(contents) == contents.size() && file.flush();
    // Taken before close, which resets the error string.
    const QString error = file.errorString();
    file.close();
    if (!written)
        throw LogExportError(QStringLiteral("Cannot write %1: %2").arg(path, error).toStdString());
}

} // namespace

// Exports one logger's records when context is set, otherwise all of them, and completes with the
// file's path. A failure is shown as a toast and then thrown on, so the caller learns of it as
// well.
QCoro::Task<QString> exportLogsCsv(const InAppLogger& logger, std::optional<QString> context)
{
    const QString time = QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
    try {
        const QString path = QDir(exportFolder()).filePath(QStringLiteral("tessary_log_") + time + QStringLiteral(".csv"));
        writeFile(path, logsCsv(context ? logger.byContext(*context) : logger.all()));
        if (Platform::tellsWhereExportsWent())
        {
            SnackOptions options;
            options.durationMs = 5000;
            showSnackMessage(QStringLiteral("Logs exported to the Downloads folder."), options);
        }
        co_return path;
    } catch (const std::exception& error) {
        // Translated here because an error toast shows its text as given, whereas showSnackMessage
        // above translates for itself.
        showErrorToast(translate(QStringLiteral("Could not export the logs: :error"),
                                 {{QStringLiteral("error"), QString::fromUtf8(error.what())}}));
        throw;
    }
}

} // namespace tessary
