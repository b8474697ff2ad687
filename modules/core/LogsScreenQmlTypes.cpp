#include "core/ScreenQmlTypes.h"

namespace tessary {

void registerLogsScreenQmlTypes() {}

} // namespace tessary
