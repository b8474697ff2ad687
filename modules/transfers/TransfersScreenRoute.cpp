/*
 * Gives QML the tab as a plain number from 0 to 3, which is 1 when the location names no valid
 * tab.
 */
#include "transfers/TransfersScreenRoute.h"

#include "transfers/TransfersNavigation.h"

namespace tessary {

int TransfersScreenRoute::initialTab(const QString& location) const
{
    return static_cast<int>(transfersTabOfLocation(location));
}

} // namespace tessary
