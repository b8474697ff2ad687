#pragma once

#include <QDateTime>
#include <functional>

namespace tessary {

// The app's notion of "now". Code that compares times (throttles, staleness, rating prompts) asks
// this clock, so tests can fix or advance time.
class Clock {
public:
    static QDateTime now();
    static qint64 nowMs() { return now().toMSecsSinceEpoch(); }
    static void setForTesting(std::function<QDateTime()> source);
    static void reset();
};

} // namespace tessary
