// The host executable with one addition: as soon as the app's entry point has made its Qt
// application, it prints whether the process may still be dumped and ends, so a test sees the
// state the real start-up leaves without starting the whole app.
#include <QCoreApplication>
#include <cstdio>
#include <sys/prctl.h>
#include <unistd.h>

extern "C" int tessary_app_main(int argc, char** argv);

namespace {

void reportDumpableAndEnd()
{
    std::printf("dumpable=%d\n", prctl(PR_GET_DUMPABLE, 0, 0, 0, 0));
    std::fflush(stdout);
    _exit(0);
}

} // namespace

int main(int argc, char** argv)
{
    qAddPreRoutine(reportDumpableAndEnd);
    return tessary_app_main(argc, argv);
}
