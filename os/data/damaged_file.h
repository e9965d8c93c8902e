#pragma once

#include <filesystem>
#include <string_view>

namespace os {

// Moves a file that could not be read out of the way, to "<path>.damaged"
// (replacing an earlier one), so that a fresh file can be written without
// losing what was there; logs "<what> <path> could not be read (<reason>);
// moved aside to <path>.damaged". Returns the new path (the old one when the
// move failed, which is logged too).
std::filesystem::path moveDamagedFileAside(
    const std::filesystem::path& path, std::string_view what, std::string_view reason);

}
