/*
 * Builds a new list model per call from the stored parts; the manager is kept by reference and
 * must outlive this object.
 */
#include "transfers/TransfersScreens.h"

#include "core/ItemOwnedState.h"

namespace tessary {

TransfersScreens::TransfersScreens(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {}

TransferListModel* TransfersScreens::listModel(QObject* page) const
{
    return itemOwnedState(new TransferListModel(parts_.manager, parts_.runnerStart, page));
}

} // namespace tessary
