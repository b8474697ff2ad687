#include "platform/ShareSheet.h"

#include "platform/MethodChannel.h"

#include <QVariantMap>

namespace tessary {

namespace {

// Built outside the coroutine: g++ 12 cannot keep a string literal's array in a coroutine frame.
QVariantMap shareArguments(const QString& text, const QString& subject)
{
    return {{QStringLiteral("text"), text}, {QStringLiteral("subject"), subject}};
}

const QString shareTextMethod = QStringLiteral("shareText");

} // namespace

QCoro::Task<> shareText(QString text, QString subject)
{
    const MethodChannel channel(shareSheetChannelName);
    co_await channel.invokeMethod(shareTextMethod, shareArguments(text, subject));
}

} // namespace tessary
