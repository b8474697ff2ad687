#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// Asks the user to confirm: true when the confirm button is pressed; nothing when "Cancel" is
// pressed or the dialog is dismissed. Every text passes through translate. The dialog opens on
// the window of the root navigator (askQmlDialog); without one it throws std::logic_error.
QCoro::Task<std::optional<bool>> showConfirmDialog(QString confirmLabel, QString message, QString title);

} // namespace tessary
