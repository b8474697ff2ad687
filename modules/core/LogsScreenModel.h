#pragma once

#include "core/InAppLogger.h"

#include <QAbstractListModel>
#include <QList>
#include <QQmlParserStatus>
#include <QString>
#include <qcoro/qcorotask.h>

namespace tessary {

// The records the logs screen shows: all of them, or those of one logger, newest first. The list
// is taken once, when the screen is built (after loggerName is set), and kept: records logged
// while the screen is open show the next time it opens.
class LogsScreenModel : public QAbstractListModel, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    // "" for every record.
    Q_PROPERTY(QString loggerName READ loggerName WRITE setLoggerName NOTIFY loggerNameChanged)
    Q_PROPERTY(int count READ count NOTIFY countChanged)
    // Why the store could not be read or changed; "" when it could.
    Q_PROPERTY(QString errorText READ errorText NOTIFY errorTextChanged)

public:
    enum Role { NumberRole = Qt::UserRole + 1, MessageRole, LevelRole, SubtitleRole };

    explicit LogsScreenModel(QObject* parent = nullptr);

    QString loggerName() const { return loggerName_; }
    void setLoggerName(const QString& name);
    int count() const { return static_cast<int>(records_.size()); }
    QString errorText() const { return errorText_; }

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

    void classBegin() override {}
    void componentComplete() override;

    // Takes the records from the store (trimming it first). Runs once; later calls keep the list.
    void load();
    // Deletes the shown records from the store (every record when no logger is named) and empties
    // the list.
    Q_INVOKABLE void clear();
    // Writes the shown records' CSV file and tells the user; exported or exportFailed follows.
    Q_INVOKABLE void exportCsv();

    // "[<logger name, or null>] Logged on 01 May 2024 10:20:30.123".
    static QString subtitle(const InAppLoggerMessage& record);

Q_SIGNALS:
    void loggerNameChanged();
    void countChanged();
    void errorTextChanged();
    void exported(const QString& path);
    void exportFailed(const QString& error);

private:
    std::optional<QString> context() const;
    void setErrorText(const QString& text);
    void reset(QList<InAppLoggerMessage> records);
    QCoro::Task<> exportRecords();

    QString loggerName_;
    bool loaded_ = false;
    QList<InAppLoggerMessage> records_;
    QString errorText_;
};

} // namespace tessary
