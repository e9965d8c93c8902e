/*
 * Keeps pictures and movies as numbered files in one folder. Each operation asks
 * photoLibraryDirectory for the folder, which also creates it; saving picks a free name and then
 * writes the file atomically.
 */
#include "os/ui/photo_album.h"

#include "os/core/log.h"
#include "os/data/atomic_file.h"
#include "os/data/sandbox.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>

namespace os {

namespace {

bool isPicture(const std::filesystem::path& path)
{
    std::string extension = path.extension().string();
    // The unsigned char parameter matters, as tolower is undefined for negative values.
    std::transform(
        extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
    return extension == ".png" || extension == ".jpg" || extension == ".jpeg";
}

// The first "<prefix>_NNNN<extension>" not yet in the folder.
std::filesystem::path nextFreeName(const std::string& prefix, const std::string& extension)
{
    std::filesystem::path directory = photoLibraryDirectory();
    // Counts from 1, so gaps are filled: with IMG_0001.png and IMG_0003.png present, the result is
    // IMG_0002.png. Four digits are a minimum, not a limit.
    for (int number = 1;; ++number) {
        char name[64];
        std::snprintf(name, sizeof name, "%s_%04d", prefix.c_str(), number);
        std::filesystem::path candidate = directory / (name + extension);
        std::error_code ec;
        if (!std::filesystem::exists(candidate, ec))
            return candidate;
    }
}

} // namespace

std::filesystem::path photoLibraryDirectory()
{
    std::filesystem::path directory;
    // A variable that is set but empty counts as unset.
    if (const char* configured = std::getenv("VESPERINE_PHOTOS"); configured && *configured)
        directory = configured;
    else
        directory = homeDirectory() / "Photos";
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // Failure is only logged and the path is returned regardless.
    if (ec)
        log("photo library: cannot make %s: %s", directory.c_str(), ec.message().c_str());
    return directory;
}

std::vector<std::filesystem::path> photoLibraryFiles()
{
    std::vector<std::filesystem::path> files;
    std::error_code ec;
    // A folder that cannot be opened gives an empty list, not an exception.
    for (const auto& entry : std::filesystem::directory_iterator(photoLibraryDirectory(), ec))
        if (entry.is_regular_file(ec) && isPicture(entry.path()))
            files.push_back(entry.path());
    // Directory order is unspecified, so sorting makes the listing stable.
    std::sort(files.begin(), files.end());
    return files;
}

std::filesystem::path saveImageToPhotoAlbum(const Image& image, Error* error)
{
    auto png = image.pngData(error);
    if (png.empty())
        return {};
    std::filesystem::path path = nextFreeName("IMG", ".png");
    if (!writeFileAtomically(path, std::string_view(reinterpret_cast<const char*>(png.data()), png.size()), error))
        return {};
    return path;
}

std::filesystem::path saveVideoToPhotoAlbum(const std::filesystem::path& moviePath, Error* error)
{
    // The whole movie is held in memory before a name is chosen.
    auto bytes = readFile(moviePath, error);
    if (!bytes)
        return {};
    std::string extension = moviePath.extension().string();
    // Numbers run separately for each extension, so VID_0001.mp4 and VID_0001.mov can exist
    // together.
    std::filesystem::path path = nextFreeName("VID", extension.empty() ? ".mov" : extension);
    if (!writeFileAtomically(
            path, std::string_view(reinterpret_cast<const char*>(bytes->data()), bytes->size()), error))
        return {};
    return path;
}

} // namespace os
