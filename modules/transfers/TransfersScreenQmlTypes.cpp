#include "core/ScreenQmlTypes.h"

namespace tessary {

void registerTransfersScreenQmlTypes() {}

} // namespace tessary
