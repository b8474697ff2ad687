/*
 * Asks for confirmation through a QML dialog unless the preference under the caller's key is
 * already true. The stored flag is the only state kept between calls, and it is written only after
 * the user confirms.
 */
#include "core/WarningOnce.h"

#include "core/QmlDialog.h"
#include "core/Translate.h"
#include "platform/Preferences.h"

namespace tessary {

QCoro::Task<std::optional<bool>> showWarningOnce(QString message, QString preferenceKey, QString title, QString icon)
{
    if (Preferences::instance().boolValue(preferenceKey))
        co_return false;

    QVariantMap texts;
    texts.insert(QStringLiteral("title"), title);
    texts.insert(QStringLiteral("message"), translate(message));
    texts.insert(QStringLiteral("icon"), icon);
    const bool confirmed =
        co_await askQmlDialog(QUrl(QStringLiteral("qrc:/qml/core/feedback/WarningOnceDialog.qml")), texts);
    // Leaves the preference untouched, so the next call asks again.
    if (!confirmed)
        co_return std::nullopt;
    rememberWarningDismissed(preferenceKey);
    co_return true;
}

void rememberWarningDismissed(const QString& preferenceKey)
{
    Preferences::instance().setValue(preferenceKey, true);
}

} // namespace tessary
