#include "browser/screens/ServicesBinding.h"

#include <QObject>

namespace tessary {

bool ServicesBinding::rebind(Services* services)
{
    if (services_ == services)
        return false;
    for (const QMetaObject::Connection& connection : connections_)
        QObject::disconnect(connection);
    connections_.clear();
    services_ = services;
    return true;
}

void ServicesBinding::keep(std::initializer_list<QMetaObject::Connection> connections)
{
    connections_.append(connections);
}

} // namespace tessary
