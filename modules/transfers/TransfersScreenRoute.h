#pragma once

#include <QObject>
#include <QString>

namespace tessary {

// The QML singleton "TransfersRoute" (module "Tessary.Transfers"): the tab a transfers screen
// opens on, read from its route location.
class TransfersScreenRoute : public QObject {
    Q_OBJECT

public:
    using QObject::QObject;

    Q_INVOKABLE int initialTab(const QString& location) const;
};

} // namespace tessary
