#pragma once

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// A plain window that shows why start-up failed. show() completes once the user has closed it.
//
// For tests that run the app as a child process: when the environment variable
// TESSARY_FATAL_WINDOW_AUTOCLOSE_MS holds a number, the window closes itself that many
// milliseconds after it has been shown.
class FatalErrorWindow {
public:
    static QCoro::Task<> show(QString message);
};

} // namespace tessary
