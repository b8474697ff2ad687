/*
 * Stateless helpers for text, dates and the platform name. parseHttpDate picks the fields out with
 * one regular expression, has monthNumber turn the month name into a number and leaves impossible
 * values to Qt's validity checks. randomAlphanumeric maps secure random bytes to characters; the
 * remaining text helpers return new text and leave their arguments alone.
 */
#include "core/Utilities.h"

#include "platform/Platform.h"
#include "platform/SecureRandom.h"

#include <QRegularExpression>
#include <array>

namespace tessary {

QString platformName()
{
    return Platform::name();
}

namespace {

// Matches against a fixed English table, so the result does not depend on the device's locale. An
// unknown name gives 0, which no valid QDate accepts, so parseHttpDate rejects it without a
// separate check.
int monthNumber(QStringView name)
{
    static const std::array<QLatin1String, 12> months = {
        QLatin1String("Jan"), QLatin1String("Feb"), QLatin1String("Mar"), QLatin1String("Apr"),
        QLatin1String("May"), QLatin1String("Jun"), QLatin1String("Jul"), QLatin1String("Aug"),
        QLatin1String("Sep"), QLatin1String("Oct"), QLatin1String("Nov"), QLatin1String("Dec")};
    for (size_t i = 0; i < months.size(); ++i) {
        if (name.compare(months[i], Qt::CaseInsensitive) == 0)
            return static_cast<int>(i) + 1;
    }
    return 0;
}

} // namespace

QDateTime parseHttpDate(const QString& text)
{
    static const QRegularExpression pattern(QStringLiteral(
        "^(Mon|Tue|Wed|Thu|Fri|Sat|Sun), (\\d{1,2}) ([A-Za-z]{3}) (\\d{4}) (\\d{1,2}):(\\d{1,2}):(\\d{1,2})"),
        QRegularExpression::CaseInsensitiveOption);
    const auto match = pattern.match(text);
    const int month = match.hasMatch() ? monthNumber(match.capturedView(3)) : 0;
    // After a failed match the captures are empty and toInt() yields 0, so building date and time
    // before the check below does no harm. "31 Feb" fits the pattern and is stopped by isValid().
    const QDate date(match.captured(4).toInt(), month, match.captured(2).toInt());
    const QTime time(match.captured(5).toInt(), match.captured(6).toInt(), match.captured(7).toInt());
    if (!match.hasMatch() || !date.isValid() || !time.isValid())
        throw FormatError("Not an HTTP date: " + text.left(64).toStdString());
    if (text.endsWith(QLatin1String("GMT")))
        return QDateTime(date, time, Qt::UTC);
    return QDateTime(date, time);
}

QString randomAlphanumeric(int length)
{
    static const QString alphabet =
        QStringLiteral("AaBbCcDdEeFfGgHhIiJjKkLlMmNnOoPpQqRrSsTtUuVvWwXxYyZz1234567890");
    // Bytes at or above 248 (= 4 * 62) are drawn again so that every character is equally likely.
    constexpr int limit = 248;
    QString result;
    result.reserve(std::max(length, 0));
    while (result.size() < length) {
        // Asks only for the characters still missing, so the result cannot grow past length;
        // rejected bytes lead to another round. Byte 247 gives index 247 % 62 = 61, the final '0'.
        for (const char byte : SecureRandom::bytes(length - result.size())) {
            const int value = static_cast<unsigned char>(byte);
            if (value < limit)
                result.append(alphabet.at(value % alphabet.size()));
        }
    }
    return result;
}

QString removePrefix(const QString& text, const QString& prefix)
{
    return text.startsWith(prefix) ? text.mid(prefix.size()) : text;
}

QString trimCharacters(const QString& text, const QString& characters)
{
    qsizetype start = 0;
    qsizetype end = text.size();
    while (start < end && characters.contains(text.at(start)))
        ++start;
    while (end > start && characters.contains(text.at(end - 1)))
        --end;
    // When the text consists only of these characters, start has reached end and the result is
    // empty.
    return text.mid(start, end - start);
}

} // namespace tessary
