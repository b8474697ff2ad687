/*
 * Converts times and flags between Qt values and the forms kept in the sync databases. The closing
 * "Z" carries the zone: utcTimeText writes it, localTimeText leaves it out, and parseStoredTime
 * chooses UTC or local time by it. Malformed times throw, whereas an unexpected flag value reads
 * as false. The overloads for optionals pass a missing value through, so NULL columns survive a
 * round trip.
 */
#include "sync/SyncStoredForms.h"

#include <QRegularExpression>

namespace tessary {

namespace {

const QString timeFormat = QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz");

[[noreturn]] void failTime(const QString& text)
{
    throw SyncRecordError(("Not a stored time: \"" + text + "\"").toStdString());
}

} // namespace

QString utcTimeText(const QDateTime& time)
{
    return time.toUTC().toString(timeFormat) + u'Z';
}

std::optional<QString> utcTimeText(const std::optional<QDateTime>& time)
{
    return time ? std::optional<QString>(utcTimeText(*time)) : std::nullopt;
}

QString localTimeText(const QDateTime& time)
{
    return time.toLocalTime().toString(timeFormat);
}

QDateTime parseStoredTime(const QString& text)
{
    // Qt's own ISO parser also takes dates alone, week dates and offsets; a stored time is only
    // ever this.
    static const QRegularExpression pattern(QStringLiteral(
        R"(^(\d{4})-(\d{2})-(\d{2})T(\d{2}):(\d{2}):(\d{2})(?:\.(\d{1,6}))?(Z?)$)"));
    const QRegularExpressionMatch match = pattern.match(text);
    if (!match.hasMatch())
        failTime(text);
    const auto number = [&match](int group) { return match.captured(group).toInt(); };
    const QDate date(number(1), number(2), number(3));
    // Padding and then cutting gives milliseconds for every length: "5" becomes 500, "123456"
    // becomes 123, and a missing fraction becomes 0.
    const int milliseconds = (match.captured(7) + QStringLiteral("00")).left(3).toInt();
    const QTime time(number(4), number(5), number(6), milliseconds);
    // The pattern checks only the digit count, so a month 13 or an hour 25 gets this far and is
    // refused here.
    if (!date.isValid() || !time.isValid())
        failTime(text);
    const QDateTime result(date, time, match.captured(8).isEmpty() ? Qt::LocalTime : Qt::UTC);
    if (!result.isValid()) // a local time skipped by a daylight-saving change
        failTime(text);
    return result;
}

std::optional<QDateTime> parseStoredTime(const std::optional<QString>& text)
{
    return text ? std::optional<QDateTime>(parseStoredTime(*text)) : std::nullopt;
}

bool parseSqlBool(const QVariant& value)
{
    switch (value.typeId()) {
    case QMetaType::Bool:
        return value.toBool();
    case QMetaType::LongLong:
    case QMetaType::Int:
        // Only 1 counts as set; another non-zero integer such as 2 is false.
        return value.toLongLong() == 1;
    case QMetaType::QString:
        return value.toString() == QLatin1String("true");
    default:
        return false;
    }
}

std::optional<qint64> sqlFlag(std::optional<bool> flag)
{
    return flag ? std::optional<qint64>(*flag ? 1 : 0) : std::nullopt;
}

} // namespace tessary
