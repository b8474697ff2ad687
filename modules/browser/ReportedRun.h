#pragma once

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// Runs work a tap started without waiting for it: the run outlives the tap, and its failure is
// logged as "<what> failed: <error>" and shown as an error toast.
void runShowingFailure(QCoro::Task<> run, QString what);

} // namespace tessary
