#include "core/ScreenQmlTypes.h"

namespace tessary {

void registerSettingsScreenQmlTypes() {}

} // namespace tessary
