#include "core/ScreenQmlTypes.h"

namespace tessary {

void registerDrawerQmlTypes() {}

} // namespace tessary
