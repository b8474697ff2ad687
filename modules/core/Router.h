#pragma once

#include <QObject>
#include <QString>

namespace tessary {

// The app's router: the location the root stack shows. It starts at "/".
class Router : public QObject {
    Q_OBJECT
    Q_PROPERTY(QString location READ location CONSTANT)
public:
    using QObject::QObject;

    QString location() const { return location_; }

private:
    QString location_ = QStringLiteral("/");
};

} // namespace tessary
