#pragma once

#include <QNetworkReply>
#include <array>
#include <coroutine>

namespace tessary {

// Status and headers are in and final: a redirect with a Location is not, Qt follows it on the
// same reply (and finishes with an error past the redirect limit).
bool replyHeadReady(QNetworkReply* reply);
// Body bytes wait to be read, or the reply has ended, or it failed without ending (Qt leaves a
// reply whose compressed body it refused to expand unfinished while it holds back the rest).
bool replyDataReady(QNetworkReply* reply);
// Qt refused to expand the reply's compressed body. Qt gives that error code to some HTTP error
// statuses as well, which are not meant.
bool replyDecompressionFailed(QNetworkReply* reply);

// co_await ReplyAwaiter(reply, replyHeadReady): resumes once the condition holds, checked at each
// of the reply's head, data, error and end signals.
class ReplyAwaiter {
public:
    ReplyAwaiter(QNetworkReply* reply, bool (*ready)(QNetworkReply*)) : reply(reply), ready(ready) {}
    // A coroutine destroyed while waiting must not be resumed by the reply it aborts.
    ~ReplyAwaiter() { disconnectAll(); }

    bool await_ready() const { return ready(reply); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resume = [this, handle] {
            if (!ready(reply))
                return;
            disconnectAll();
            handle.resume();
        };
        connections = {QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, resume),
                       QObject::connect(reply, &QNetworkReply::readyRead, reply, resume),
                       QObject::connect(reply, &QNetworkReply::errorOccurred, reply, resume),
                       QObject::connect(reply, &QNetworkReply::finished, reply, resume)};
    }
    void await_resume() const {}

private:
    QNetworkReply* reply;
    bool (*ready)(QNetworkReply*);
    std::array<QMetaObject::Connection, 4> connections;

    void disconnectAll()
    {
        for (const QMetaObject::Connection& connection : connections)
            QObject::disconnect(connection);
    }
};

} // namespace tessary
