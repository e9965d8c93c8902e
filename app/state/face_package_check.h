#pragma once

// Whether a file in Documents is a face package the face player can load,
// checked without a GL context: what a start-up needs to decide about a
// package that the saved-face table does not list.

#include <cstdint>
#include <filesystem>
#include <span>

namespace app {

// Ensures: true when `package` holds a length word, a face model record of
// at least the smallest size with the model's magic number inside the
// package, and after it the package's five images, each a TGA record that
// decodes within the package's bytes.
bool isLoadableFacePackage(std::span<const uint8_t> package);

// The same for the file at `path`; false when it cannot be read.
bool isLoadableFacePackageFile(const std::filesystem::path& path);

}
