/*
 * Maps Qt's application state to the app's own lifecycle state, and that state to the lowercase
 * name printed on the console.
 */
#include "core/Lifecycle.h"

#include <cstdio>

namespace tessary {

QString appStateName(AppStateEnum state)
{
    switch (state) {
    case AppStateEnum::Active:
        return QStringLiteral("active");
    case AppStateEnum::Resumed:
        return QStringLiteral("resumed");
    case AppStateEnum::Inactive:
        return QStringLiteral("inactive");
    case AppStateEnum::Paused:
        return QStringLiteral("paused");
    case AppStateEnum::Detached:
        return QStringLiteral("detached");
    }
    // Reached only by a value outside the enum, as each enumerator returns above.
    return QStringLiteral("active");
}

// Never yields Active or Detached, as no Qt state maps to them.
AppStateEnum lifecycleStateFor(Qt::ApplicationState state)
{
    switch (state) {
    case Qt::ApplicationActive:
        return AppStateEnum::Resumed;
    case Qt::ApplicationInactive:
        return AppStateEnum::Inactive;
    case Qt::ApplicationHidden:
    case Qt::ApplicationSuspended:
        return AppStateEnum::Paused;
    }
    return AppStateEnum::Inactive;
}

void printLifecycleLine(AppStateEnum state)
{
    std::printf("[APP STATE] %s\n", appStateName(state).toUtf8().constData());
    // Flushed so the line shows at once when standard output is buffered, as in a pipe.
    std::fflush(stdout);
}

} // namespace tessary
