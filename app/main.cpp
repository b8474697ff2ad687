// Hands the process's arguments to the C-linkage entry point and returns its result as exit
// status.
extern "C" int tessary_app_main(int argc, char** argv);

int main(int argc, char** argv)
{
    return tessary_app_main(argc, argv);
}
