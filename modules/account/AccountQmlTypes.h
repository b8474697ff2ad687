#pragma once

namespace tessary {

// The account screens' forms and the account section of the settings screen ("Tessary.Account").
void registerAccountQmlTypes();

} // namespace tessary
