/*
 * Exports one unmangled entry point that passes the command line to appMain and returns its
 * status.
 */
#include "shell/AppMain.h"

extern "C" __attribute__((visibility("default"))) int tessary_app_main(int argc, char** argv)
{
    return tessary::appMain(argc, argv);
}
