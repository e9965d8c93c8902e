#pragma once

// Contact sheets: many images on one page, each enlarged by a whole factor
// and named beneath, over a checkerboard that shows their transparency. The
// team looks at the bundle's art with them (docs/ keeps some).

#include <filesystem>
#include <string>
#include <vector>

namespace mkres {

struct SheetOptions {
    int scale = 2;       // each image's pixels drawn scale x scale (nearest neighbour)
    int columns = 4;     // cells per row
    int maxCellSide = 0; // above 0: images larger than this are drawn smaller to fit
    std::string title;   // printed at the top when not empty
    int crop[4] = {};    // x, y, width, height: when the width is above 0, only this part of each image
};

// Draws the images (PNG, JPEG, TGA texture or scrambled item files) into one
// PNG at `out`. Images that
// cannot be read appear as a named empty cell. False with `error` when the
// sheet cannot be written.
bool writeContactSheet(const std::vector<std::filesystem::path>& images, const SheetOptions& options,
    const std::filesystem::path& out, std::string& error);

} // namespace mkres
