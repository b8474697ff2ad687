#pragma once

#include "platform/MethodChannel.h"

#include <QHash>
#include <mutex>

namespace tessary {

// Where the app's channels meet the native host: the host attaches a handler per channel name,
// and the app installs its own per name for the host's calls. One per process; this build has no
// host, so calls fail unless a test attaches one. Any thread may call: the background isolate
// talks to the host on its own channel, and a handler runs on the thread that calls it.
class MethodChannelBridge {
public:
    static MethodChannelBridge& instance();

    void attachHost(const QString& channel, MethodCallHandler handler);
    void detachHost(const QString& channel);

    // A call from the app to the host; MethodChannelError when no host is attached.
    QCoro::Task<QVariant> callHost(QString channel, QString method, QVariant arguments);
    // A call from the host to the app; MethodChannelError when the app installed no handler.
    QCoro::Task<QVariant> callApp(QString channel, QString method, QVariant arguments);

private:
    friend class MethodChannel;
    void setAppHandler(const QString& channel, MethodCallHandler handler);

    MethodCallHandler handlerOf(const QHash<QString, MethodCallHandler>& handlers, const QString& channel) const;
    static QCoro::Task<QVariant> call(MethodCallHandler handler, QString side, QString channel, QString method,
                                      QVariant arguments);

    mutable std::mutex mutex_;
    QHash<QString, MethodCallHandler> hosts_;
    QHash<QString, MethodCallHandler> appHandlers_;
};

} // namespace tessary
