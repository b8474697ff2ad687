/*
 * Carries a yes-or-no question to a QML dialog: the texts are translated here, askQmlDialog waits
 * for the answer, and the boolean becomes an optional.
 */
#include "core/ConfirmDialog.h"

#include "core/QmlDialog.h"
#include "core/Translate.h"

namespace tessary {

QCoro::Task<std::optional<bool>> showConfirmDialog(QString confirmLabel, QString message, QString title)
{
    QVariantMap texts;
    texts.insert(QStringLiteral("title"), translate(title));
    texts.insert(QStringLiteral("message"), translate(message));
    texts.insert(QStringLiteral("confirmLabel"), translate(confirmLabel));
    texts.insert(QStringLiteral("cancelLabel"), translate(QStringLiteral("Cancel")));
    const bool confirmed = co_await askQmlDialog(QUrl(QStringLiteral("qrc:/qml/core/feedback/ConfirmDialog.qml")), texts);
    // A refusal comes back empty, never as an engaged false, so has_value alone decides.
    co_return confirmed ? std::optional<bool>(true) : std::nullopt;
}

} // namespace tessary
