#pragma once

namespace tessary {

// The application's entry point: the host executable hands over its arguments and returns what
// this returns as the process's exit code.
int appMain(int argc, char** argv);

} // namespace tessary
