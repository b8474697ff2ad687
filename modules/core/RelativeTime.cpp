#include "core/RelativeTime.h"

#include <array>

namespace tessary {

namespace {

struct Unit {
    qint64 seconds;
    const char* name;
};

// Largest first; a span shorter than a minute reads as a moment.
constexpr std::array<Unit, 6> units{{{365LL * 24 * 3600, "year"},
                                      {30LL * 24 * 3600, "month"},
                                      {7LL * 24 * 3600, "week"},
                                      {24LL * 3600, "day"},
                                      {3600, "hour"},
                                      {60, "minute"}}};

QString amount(qint64 count, const char* name)
{
    const QString unit = QString::fromLatin1(name);
    if (count == 1)
        return (unit == u"hour" ? QStringLiteral("an ") : QStringLiteral("a ")) + unit;
    return QString::number(count) + u' ' + unit + u's';
}

} // namespace

QString relativeTimeText(const QDateTime& then, const QDateTime& now)
{
    const qint64 span = then.secsTo(now);
    const qint64 length = span < 0 ? -span : span;
    for (const Unit& unit : units) {
        if (length >= unit.seconds) {
            const QString text = amount(length / unit.seconds, unit.name);
            return span < 0 ? QStringLiteral("in ") + text : text + QStringLiteral(" ago");
        }
    }
    return span < 0 ? QStringLiteral("in a moment") : QStringLiteral("a moment ago");
}

} // namespace tessary
