#pragma once

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// Runs a task started by a tap, which outlives the tap: its failure is logged as "<what> failed"
// and shown as an error toast. Callers drop the returned task.
QCoro::Task<> runReporting(QCoro::Task<> run, QString what);

} // namespace tessary
