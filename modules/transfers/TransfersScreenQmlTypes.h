#pragma once

namespace tessary {

// The transfers screen's types ("Tessary.Transfers").
void registerTransfersScreenQmlTypes();

} // namespace tessary
