#pragma once

#include <QString>
#include <QCoro/QCoroTask>
#include <optional>

namespace tessary {

// A warning shown until it is confirmed once: true when the user confirmed, nothing when the
// dialog was cancelled, false without a dialog when it was confirmed before. The dialog opens on
// the window of the root navigator (rootNavigatorKey); without one it throws std::logic_error.
// icon is a Material icon name ("warning"), drawn in iconColor (a QML colour; empty: the text colour).
QCoro::Task<std::optional<bool>> showWarningOnce(QString message, QString preferenceKey, QString title,
                                                 QString icon, QString iconColor = {});
// Sets the bool preference preferenceKey to true (PreferencesError when it cannot be written).
void rememberWarningDismissed(const QString& preferenceKey);

} // namespace tessary
