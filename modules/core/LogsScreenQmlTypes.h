#pragma once

namespace tessary {

// The logs screen's model ("Tessary.Logs") and the rating prompt singleton ("Tessary.Rating").
void registerLogsScreenQmlTypes();

} // namespace tessary
