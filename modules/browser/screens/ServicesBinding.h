#pragma once

#include "browser/listing/BrowserParts.h"
#include "core/Services.h"

#include <QList>
#include <QMetaObject>
#include <QPointer>
#include <initializer_list>

namespace tessary {

// The provider tree a screen state was handed by its QML, with the connections the state made to
// the tree's objects: handed another tree, the state lets go of every connection to the old one
// before it looks up the new one's objects, so an old object never reaches it again.
class ServicesBinding {
public:
    Services* services() const { return services_; }
    // False when services is the tree held already; else drops the connections and holds it.
    bool rebind(Services* services);
    void keep(std::initializer_list<QMetaObject::Connection> connections);

private:
    QPointer<Services> services_;
    QList<QMetaObject::Connection> connections_;
};

// The browser's parts over the tree's entries, made on the first call and kept with the tree.
BrowserParts& browserPartsOf(Services& tree);

} // namespace tessary
