#pragma once

#include <QStringList>

namespace tessary {

// The steps of start-up and of the root state's start, in the order they ran (conditional steps
// appear only when they ran). Tests read it to check the documented order.
struct StartupTrace {
    QStringList steps;
    void record(const QString& step) { steps.append(step); }
};

} // namespace tessary
