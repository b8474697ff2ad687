#pragma once

namespace tessary::test::sqliteSteps {

// A VFS over the default one that counts the file steps SQLite takes (writes, syncs, truncations
// and deletions) and dies by SIGKILL at the chosen one, as abruptly as a kill from outside, so
// every moment of a database's life can be hit in turn. For child processes of crash tests.

// Makes the counting VFS the default; at step `dieAt` (1 for the first) the process dies, 0 never.
void install(int dieAt);
// The steps taken so far.
int taken();

} // namespace tessary::test::sqliteSteps
