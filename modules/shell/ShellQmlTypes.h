#pragma once

namespace tessary {

// Registers the QML types of every screen: the shell's own ("Tessary.Shell": the Shell singleton;
// "Tessary.Drawer"; "Tessary.Settings"), core's ("Tessary.Core": the router and theme), the
// feedback singleton "Tessary.Feedback", and those of each module. Start-up calls it before its engine
// loads the root view; later calls do nothing.
void registerShellQmlTypes();

} // namespace tessary
