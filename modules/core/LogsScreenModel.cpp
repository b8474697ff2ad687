/*
 * Gives the logs screen a snapshot of the stored records. QML sets loggerName, then
 * componentComplete calls load, which fills records_ through reset; rowCount and data read only
 * that copy. Clearing and exporting go back to the store, using the same logger name as filter.
 * Store failures end up in errorText, export failures in the log and the exportFailed signal.
 */
#include "core/LogsScreenModel.h"

#include "platform/Logger.h"

#include <QLocale>
#include <QPointer>

namespace tessary {

LogsScreenModel::LogsScreenModel(QObject* parent) : QAbstractListModel(parent) {}

void LogsScreenModel::setLoggerName(const QString& name)
{
    // Set the name before componentComplete: a later change does not reload the list, while clear
    // and exportCsv use the new name.
    if (loggerName_ == name)
        return;
    loggerName_ = name;
    Q_EMIT loggerNameChanged();
}

int LogsScreenModel::rowCount(const QModelIndex& parent) const
{
    return parent.isValid() ? 0 : count();
}

QVariant LogsScreenModel::data(const QModelIndex& index, int role) const
{
    // Rejects invalid and out-of-range indexes, so at() below gets an existing row.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const InAppLoggerMessage& record = records_.at(index.row());
    switch (role) {
    case NumberRole:
        // Counted from 0, so the newest record has number 0.
        return index.row();
    case MessageRole:
        return record.message;
    case LevelRole:
        return record.level;
    case SubtitleRole:
        return subtitle(record);
    default:
        return {};
    }
}

QHash<int, QByteArray> LogsScreenModel::roleNames() const
{
    return {{NumberRole, "number"}, {MessageRole, "message"}, {LevelRole, "level"}, {SubtitleRole, "subtitle"}};
}

void LogsScreenModel::componentComplete()
{
    load();
}

void LogsScreenModel::load()
{
    if (loaded_)
        return;
    // Set before reading, so a failed read is not tried again and its error text stays.
    loaded_ = true;
    try {
        const InAppLogger logger; // trims the store
        reset(context() ? logger.byContext(*context()) : logger.all());
    } catch (const std::exception& error) {
        setErrorText(QStringLiteral("The logs could not be read: ") + QString::fromUtf8(error.what()));
    }
}

void LogsScreenModel::clear()
{
    try {
        // The store goes first: when it throws, the list keeps its rows.
        InAppLogger().clear(context());
        reset({});
    } catch (const std::exception& error) {
        setErrorText(QStringLiteral("The logs could not be cleared: ") + QString::fromUtf8(error.what()));
    }
}

void LogsScreenModel::exportCsv()
{
    // The task finishes on its own and reports through the signals.
    exportRecords();
}

QCoro::Task<> LogsScreenModel::exportRecords()
{
    // The model may be destroyed while the export is suspended, so self is checked before each
    // signal and the filter is copied beforehand.
    const QPointer<LogsScreenModel> self(this);
    const std::optional<QString> shown = context();
    try {
        // The temporary logger lives until the whole co_await expression ends, so the reference
        // passed stays valid across suspensions.
        const QString path = co_await exportLogsCsv(InAppLogger(), shown);
        if (self)
            Q_EMIT self->exported(path);
    } catch (const std::exception& error) {
        // exportLogsCsv has already told the user; the log keeps the reason.
        const QString reason = QString::fromUtf8(error.what());
        instanceLogger().warning(QStringLiteral("Log export failed: ") + reason);
        if (self)
            Q_EMIT self->exportFailed(reason);
    }
}

QString LogsScreenModel::subtitle(const InAppLoggerMessage& record)
{
    // Both values go into one arg call, so a logger name containing "%2" is not itself replaced.
    // The C locale keeps month names English whatever the system language.
    return QStringLiteral("[%1] Logged on %2")
        .arg(record.context.value_or(QStringLiteral("null")),
             QLocale::c().toString(record.createdAt, QStringLiteral("dd MMM yyyy HH:mm:ss.zzz")));
}

std::optional<QString> LogsScreenModel::context() const
{
    return loggerName_.isEmpty() ? std::nullopt : std::optional(loggerName_);
}

void LogsScreenModel::setErrorText(const QString& text)
{
    errorText_ = text;
    Q_EMIT errorTextChanged();
}

void LogsScreenModel::reset(QList<InAppLoggerMessage> records)
{
    beginResetModel();
    records_ = std::move(records);
    endResetModel();
    // Sent after the reset has ended, so bindings on count read the new size.
    Q_EMIT countChanged();
}

} // namespace tessary
