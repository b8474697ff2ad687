#pragma once

#include <QString>
#include <Qt>
#include <optional>

namespace tessary {

// The app's lifecycle states; the app starts active and then follows the platform's changes.
enum class AppStateEnum { Active, Resumed, Inactive, Paused, Detached };

// "active", "resumed", "inactive", "paused", "detached".
QString appStateName(AppStateEnum state);

// The lifecycle state a Qt application state change stands for: active -> resumed, inactive ->
// inactive, hidden and suspended -> paused.
AppStateEnum lifecycleStateFor(Qt::ApplicationState state);

// Prints "[APP STATE] <name>" to standard output: lifecycle lines go to the console only, not to
// the log store.
void printLifecycleLine(AppStateEnum state);

} // namespace tessary
