#pragma once

#include <QDateTime>
#include <QString>
#include <QVariant>
#include <optional>
#include <stdexcept>

namespace tessary {

// How the two sync databases store what is not plain text: times as ISO 8601 text, flags as the
// integers 1 and 0, enums by their value names (SyncEnums.h).

// A stored value that is not what its column holds: a malformed time, an unknown enum name.
class SyncRecordError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// UTC with milliseconds and "Z" ("2024-05-01T10:00:00.123Z"): the times of sync rows.
QString utcTimeText(const QDateTime& time);
std::optional<QString> utcTimeText(const std::optional<QDateTime>& time);
// The local wall-clock time with milliseconds and no zone ("2024-05-01T12:00:00.123"): the
// update times and the last sync of a pair.
QString localTimeText(const QDateTime& time);

// A stored time: date, "T", time with 0 to 6 fraction digits (those below a millisecond are
// dropped), then "Z" for UTC or nothing for local time. Throws SyncRecordError for anything else.
QDateTime parseStoredTime(const QString& text);
std::optional<QDateTime> parseStoredTime(const std::optional<QString>& text);

// A stored flag: true for the integer 1, the boolean true and the text "true"; anything else,
// NULL included, is false.
bool parseSqlBool(const QVariant& value);
// 1 or 0, or NULL for no value.
std::optional<qint64> sqlFlag(std::optional<bool> flag);

} // namespace tessary
