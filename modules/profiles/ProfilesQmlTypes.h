#pragma once

namespace tessary {

// The profile screens' types: "Tessary.Profiles" (the profiles screen and the connect form) and
// "Tessary.Encryption" (the encryption settings section).
void registerProfilesQmlTypes();

} // namespace tessary
