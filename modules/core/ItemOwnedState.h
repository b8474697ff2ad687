#pragma once

#include <QQmlEngine>

namespace tessary {

// A screen state made for a QML item (a module's screens object makes them) is the item's child
// and goes with it; the script engine must not collect it while the item shows it.
template<typename State>
State* itemOwnedState(State* state)
{
    QQmlEngine::setObjectOwnership(state, QQmlEngine::CppOwnership);
    return state;
}

} // namespace tessary
