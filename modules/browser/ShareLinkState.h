#pragma once

#include "transfers/RemoteEntry.h"

#include <QList>
#include <QObject>
#include <QVariantMap>

namespace tessary {

// The share-link screen's state: the entries to share and the options of the link.
class ShareLinkState : public QObject {
    Q_OBJECT
public:
    ShareLinkState();

    const QVariantMap& options() const { return options_; }
    QList<RemoteEntry> files; // set by the share route before the screen is built, unannounced

Q_SIGNALS:
    void changed();

private:
    QVariantMap options_;
};

} // namespace tessary
