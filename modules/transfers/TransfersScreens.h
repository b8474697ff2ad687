#pragma once

#include "transfers/TransferListModel.h"
#include "transfers/TransfersScreenActions.h"

#include <QObject>

namespace tessary {

class TransferManager;

// Makes the transfers screen's lists (QML "transfersScreens" of the root context) over the
// transfer manager start-up built, so a list is handed what it shows when made.
class TransfersScreens : public QObject {
    Q_OBJECT
public:
    struct Parts {
        TransferManager& manager;
        // How the lists' retries start the upload runner.
        UploadRunnerStart runnerStart = startUploadRunner;
    };

    explicit TransfersScreens(Parts parts, QObject* parent = nullptr);

    // The list of one tab, owned by (and gone with) the page it is made for.
    Q_INVOKABLE tessary::TransferListModel* listModel(QObject* page) const;

private:
    Parts parts_;
};

} // namespace tessary
