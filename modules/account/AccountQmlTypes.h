#pragma once

namespace tessary {

// The account section of the settings screen ("Tessary.Settings").
void registerAccountQmlTypes();

} // namespace tessary
