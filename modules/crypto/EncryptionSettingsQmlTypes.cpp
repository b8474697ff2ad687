#include "core/ScreenQmlTypes.h"

namespace tessary {

void registerEncryptionSettingsQmlTypes() {}

} // namespace tessary
