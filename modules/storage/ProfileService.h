#pragma once

#include <QObject>

namespace tessary {

// Validates, tests and activates storage profiles. busy is set while an account form works.
class ProfileService : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool busy READ busy WRITE setBusy NOTIFY changed)
public:
    ProfileService() = default;

    bool busy() const { return busy_; }
    void setBusy(bool busy)
    {
        busy_ = busy;
        Q_EMIT changed();
    }

Q_SIGNALS:
    void changed();

private:
    bool busy_ = false;
};

} // namespace tessary
