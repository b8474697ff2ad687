#pragma once

#include "core/AppGlobals.h"

#include <QObject>
#include <QQmlEngine>
#include <QQuickItem>
#include <QQuickWindow>

namespace tessary::test {

// The item of this object name open on the window the root navigator is attached to, or null.
// Owned by C++ so that a screen test holding it does not let QML's collector take it.
inline QObject* openItemNamed(const QString& objectName)
{
    auto* anchor = qobject_cast<QQuickItem*>(rootNavigatorKey().current());
    QObject* found = anchor ? anchor->window()->contentItem()->findChild<QObject*>(objectName) : nullptr;
    if (found)
        QQmlEngine::setObjectOwnership(found, QQmlEngine::CppOwnership);
    return found;
}

// The confirmation dialog open on that window, or null.
inline QObject* openConfirmDialog()
{
    return openItemNamed(QStringLiteral("confirmDialog"));
}

} // namespace tessary::test
