#pragma once

#include <QString>
#include <QUrl>
#include <QVariantMap>
#include <QCoro/QCoroTask>

namespace tessary {

// Opens a QML dialog on the window of the root navigator (rootNavigatorKey) and completes with its
// answer. The component is a Dialog given `properties` and "reply", an object whose
// answer(bool confirmed) it calls once; it is opened with open(). The dialog belongs to the
// window's content, so it goes with the window even when it is never answered. Throws
// std::logic_error without a window, or when the component cannot be built.
QCoro::Task<bool> askQmlDialog(QUrl component, QVariantMap properties);

} // namespace tessary
