#pragma once

#include "core/AppGlobals.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessary::test {

// The confirmation dialog open on the window the root navigator is attached to, or null. Owned by
// C++ so that a screen test holding it does not let QML's collector take it.
inline QObject* openConfirmDialog()
{
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QObject* found =
        anchor ? anchor->window()->contentItem()->findChild<QObject*>(QStringLiteral("confirmDialog")) : nullptr;
    if (found)
        QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
    return found;
}

} // namespace tessary::test
