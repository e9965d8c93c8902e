#include <cstdio>
#include <cstring>

// Entry point of the application. The shell and its screens are not built yet;
// until they are, the program says so and which developer tools run the parts
// that exist.
int main(int argc, char** argv)
{
    if (argc > 1 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        std::printf("usage: vesperine [--script FILE]\n");
        return 0;
    }
    std::printf("vesperine: the application screens are not built yet.\n"
                "The face engine runs from the command line: build/default/tools/facegen/facegen --help\n");
    return 0;
}
