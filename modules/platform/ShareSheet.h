#pragma once

#include <QString>
#include <QCoro/QCoroTask>

namespace tessary {

// The channel the native host answers share-sheet calls on (Platform::hasShareSheet).
inline const QString shareSheetChannelName = QStringLiteral("tessary/shareSheet");

// Opens the system's share sheet with a text and the subject that mail-like targets use.
// Completes when the host has shown it; throws MethodChannelError where no host answers (this
// build's desktop has none, and its screens offer no share button).
QCoro::Task<> shareText(QString text, QString subject);

} // namespace tessary
