#pragma once

// A bundle for opening the runtime's sample face on the display screen (tests
// and benchmarks): the real bundle's art and texts, linked, with the face
// runtime's fixture textures and horror table written over them.

#include "tests/support/faces/face_player_setup.h"

#include <filesystem>

namespace display_test {

// Links every entry of `real` into `directory`, then writes the fixture
// textures and horror table. Ensures: true when they were written.
inline bool makeDisplayBundle(const std::filesystem::path& directory, const std::filesystem::path& real)
{
    std::error_code ec;
    std::filesystem::create_directories(directory, ec);
    // The files the fixture writes are not linked: writing through a link
    // would overwrite the real bundle's own.
    for (const auto& entry : std::filesystem::directory_iterator(real, ec)) {
        const std::filesystem::path name = entry.path().filename();
        if (name.extension() != ".tga" && name != "faceanim_horror.txt")
            std::filesystem::create_symlink(entry.path(), directory / name, ec);
    }
    return runtime::test::writeFixtureBundle(directory.string());
}

} // namespace display_test
