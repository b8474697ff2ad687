#pragma once

#include <QNetworkReply>
#include <coroutine>

namespace tessary {

// Status and headers are in and final: a redirect with a Location is not, Qt follows it on the
// same reply (and finishes with an error past the redirect limit).
bool replyHeadReady(QNetworkReply* reply);

// co_await ReplyHeadAwaiter{reply}: resumes once the reply's status and headers are in, or it has
// finished (failed).
struct ReplyHeadAwaiter {
    QNetworkReply* reply;
    QMetaObject::Connection metaData = {};
    QMetaObject::Connection finished = {};

    // A coroutine destroyed while waiting must not be resumed by the reply it aborts.
    ~ReplyHeadAwaiter()
    {
        QObject::disconnect(metaData);
        QObject::disconnect(finished);
    }

    bool await_ready() const { return replyHeadReady(reply); }
    void await_suspend(std::coroutine_handle<> handle)
    {
        auto resume = [this, handle] {
            if (!replyHeadReady(reply))
                return;
            QObject::disconnect(metaData);
            QObject::disconnect(finished);
            handle.resume();
        };
        metaData = QObject::connect(reply, &QNetworkReply::metaDataChanged, reply, resume);
        finished = QObject::connect(reply, &QNetworkReply::finished, reply, resume);
    }
    void await_resume() const {}
};

} // namespace tessary
