#include "core/ScreenQmlTypes.h"

namespace tessary {

void registerProfilesScreenQmlTypes() {}

} // namespace tessary
