#pragma once

#include <QDateTime>
#include <QString>

namespace tessary {

// `then` in English words relative to `now` ("a moment ago", "5 minutes ago", "a day ago",
// "in 2 hours"), rounded to the largest whole unit: what a list shows beside a past event.
QString relativeTimeText(const QDateTime& then, const QDateTime& now);

} // namespace tessary
