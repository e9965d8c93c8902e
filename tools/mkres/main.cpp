// mkres: writes the application's bundle into a directory, the same bytes on
// every run.
//
//   mkres BUNDLE_DIRECTORY TRAINED_DIRECTORY
//
// TRAINED_DIRECTORY holds the trained engine data in the bundle's layout
// (resources/engine of the source tree).

#include "tools/mkres/BundleTree.h"
#include "tools/mkres/engine_data.h"

#include <cstdio>
#include <exception>
#include <string>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: mkres BUNDLE_DIRECTORY TRAINED_DIRECTORY\n");
        return 2;
    }
    try {
        mkres::BundleTree tree;
        std::string error;
        if (!mkres::addEngineData(tree, argv[2], error) || !tree.writeTo(argv[1], error)) {
            std::fprintf(stderr, "mkres: %s\n", error.c_str());
            return 1;
        }
    } catch (const std::exception& e) {
        std::fprintf(stderr, "mkres: %s\n", e.what());
        return 1;
    }
    return 0;
}
