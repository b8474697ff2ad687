#pragma once

#include <QObject>

namespace tessary::isolate_detail {

// Lives on a receive port's thread: messages are delivered by posting to it, and a waiting
// next() is woken through it.
class PortContext : public QObject {
    Q_OBJECT
public:
    Q_SIGNAL void woken();
};

} // namespace tessary::isolate_detail
