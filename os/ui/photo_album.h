#pragma once

// The photo library and album: one folder of pictures and movies. The image
// picker browses it and saving to the album copies into it. The folder is
// $VESPERINE_PHOTOS when set, else Photos/ in the sandbox home.

#include "os/core/Error.h"
#include "os/graphics/Image.h"

#include <filesystem>
#include <vector>

namespace os {

// The folder (made when missing).
std::filesystem::path photoLibraryDirectory();

// The picture files of the folder (by extension: PNG and JPEG), sorted by
// name. Other files are not listed.
std::vector<std::filesystem::path> photoLibraryFiles();

// Saves `image` into the folder as a new PNG file (IMG_0001.png, the next
// free number); returns its path, empty with `error` filled on failure.
std::filesystem::path saveImageToPhotoAlbum(const Image& image, Error* error = nullptr);

// Copies the movie at `moviePath` into the folder under the next free name
// (VID_0001.mov, keeping the movie's extension); returns the new path, empty
// with `error` filled on failure (nothing is left behind then).
std::filesystem::path saveVideoToPhotoAlbum(const std::filesystem::path& moviePath, Error* error = nullptr);

} // namespace os
