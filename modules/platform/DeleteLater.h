#pragma once

#include <QObject>
#include <memory>

namespace tessary {

// Owns a QObject that may still be the target of queued events or be inside one of its own
// signal emissions when its owner lets go (a network reply whose finished signal resumed the
// coroutine, a request body an aborted request may still read): it is deleted from the event
// loop, after those events.
struct DeleteLater {
    void operator()(QObject* object) const
    {
        if (object)
            object->deleteLater();
    }
};

template<typename T>
using DeleteLaterPtr = std::unique_ptr<T, DeleteLater>;

} // namespace tessary
