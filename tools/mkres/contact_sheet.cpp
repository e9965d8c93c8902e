/*
 * Loads each listed picture into a cell, lays the cells out in a grid and paints them with Cairo
 * into one PNG. The file extension picks the decoder, and a failed load leaves a null image that
 * still takes up a cell. Layout makes two passes: the first measures the rows and so fixes the
 * surface size, the second walks the cells again to paint them. Both take their sizes from the
 * same function and constants, so a change to the spacing must reach both.
 */
#include "tools/mkres/contact_sheet.h"

#include "tools/mkres/file_io.h"

#include "os/graphics/Image.h"
#include "os/graphics/surface.h"
#include "os/graphics/text.h"
#include "runtime/lib/runtime_core.h"
#include "runtime/platform/image_decode.h"
#include "runtime/platform/item_files.h"

#include <algorithm>
#include <cmath>

namespace mkres {

namespace fs = std::filesystem;

namespace {

constexpr int kPad = 10;
constexpr int kLabelHeight = 16;
constexpr int kTitleHeight = 30;

void fillChecker(cairo_t* cr, double x, double y, double w, double h)
{
    cairo_save(cr);
    cairo_rectangle(cr, x, y, w, h);
    // Squares at the right and bottom can overhang: a width of 20 takes three columns, 24 pixels.
    // The clip cuts off the excess, and the restore lifts it again for later drawing.
    cairo_clip(cr);
    constexpr int kSquare = 8;
    for (int row = 0; row * kSquare < h; ++row) {
        for (int column = 0; column * kSquare < w; ++column) {
            const double level = (row + column) % 2 ? 0.42 : 0.55;
            cairo_set_source_rgb(cr, level, level, level);
            cairo_rectangle(cr, x + column * kSquare, y + row * kSquare, kSquare, kSquare);
            cairo_fill(cr);
        }
    }
    cairo_restore(cr);
}

// A texture file (TGA) as the runtime decodes it, shown with its last row
// on top: textures are uploaded first row first and drawn with v = 0 at the
// bottom. Gray textures show as white with their values as alpha.
std::shared_ptr<os::Image> loadTexture(const fs::path& path)
{
    runtime::DecodedImage decoded{};
    if (!runtime::loadTextureFile(&decoded, path.string().c_str()))
        return nullptr;
    os::Surface surface = os::makeSurface(int(decoded.width), int(decoded.height));
    const int channels = int(decoded.bitsPerPixel / 8);
    for (uint32_t y = 0; surface && y < decoded.height; ++y) {
        // Flips the picture: of 4 rows, file row 0 lands on surface row 3.
        uint8_t* out = os::surfaceRow(surface.get(), int(decoded.height - 1 - y));
        for (uint32_t x = 0; x < decoded.width; ++x) {
            const uint8_t* p = decoded.pixels + (size_t(y) * decoded.width + x) * channels;
            const uint8_t r = channels == 1 ? 255 : p[0], g = channels == 1 ? 255 : p[1],
                          b = channels == 1 ? 255 : p[2];
            const uint8_t a = channels == 1 ? p[0] : channels == 4 ? p[3] : 255;
            // Cairo's 32-bit format holds colours already multiplied by alpha, in the order blue,
            // green, red, alpha on a little-endian machine. Red 200 with alpha 128 is stored as
            // 200 * 128 / 255 = 100.
            out[4 * x + 0] = uint8_t(b * a / 255);
            out[4 * x + 1] = uint8_t(g * a / 255);
            out[4 * x + 2] = uint8_t(r * a / 255);
            out[4 * x + 3] = a;
        }
    }
    // Reached even when no surface could be made, as the loop is then skipped, so the decoded
    // pixels are released either way.
    runtime::releaseDecodedImage(&decoded);
    if (!surface)
        return nullptr;
    // Cairo has to be told that pixels were written directly, or it may go on using what it had
    // cached.
    cairo_surface_mark_dirty(surface.get());
    return os::Image::fromSurface(surface);
}

// An item picture: descrambled and decoded as the application reads it.
std::shared_ptr<os::Image> loadItemPicture(const fs::path& path)
{
    int32_t length = 0;
    uint8_t* bytes = runtime::readWholeScrambledItemFile(path.string().c_str(), &length);
    if (!bytes)
        return nullptr;
    auto image = os::Image::fromData(std::span<const uint8_t>(bytes, size_t(length)));
    runtime::zuFree(bytes);
    return image;
}

std::shared_ptr<os::Image> loadPicture(const fs::path& path)
{
    // The comparison is exact, so a name ending in .TGA goes to the general image loader.
    if (path.extension() == ".tga")
        return loadTexture(path);
    if (path.extension() == ".dll")
        return loadItemPicture(path);
    return os::Image::fromFile(path.string());
}

} // namespace

bool writeContactSheet(
    const std::vector<fs::path>& images, const SheetOptions& options, const fs::path& out, std::string& error)
{
    struct Cell {
        std::shared_ptr<os::Image> image;
        std::string name;
        double scale = 1;
    };
    // Cells flow left to right in rows `columns` wide; each row is as high as
    // its highest cell.
    std::vector<Cell> cells;
    for (const fs::path& path : images) {
        Cell cell;
        cell.image = loadPicture(path);
        // Item files share their names; their folder tells them apart.
        cell.name = path.extension() == ".dll" ? (path.parent_path().filename() / path.filename()).string()
                                               : path.filename().string();
        // Cropping comes before the scale is chosen, so the size limit below applies to the part
        // that is shown.
        if (cell.image && options.crop[2] > 0)
            cell.image = cell.image->subImage(os::Rect{
                double(options.crop[0]), double(options.crop[1]), double(options.crop[2]), double(options.crop[3])});
        if (cell.image) {
            cell.scale = options.scale;
            const int side = std::max(cell.image->pixelWidth(), cell.image->pixelHeight());
            // With scale 2 and a limit of 300, a side of 200 would become 400, so the scale drops
            // to 300 / 200 = 1.5; a side of 100 keeps 2.
            if (options.maxCellSide > 0 && side * cell.scale > options.maxCellSide)
                cell.scale = double(options.maxCellSide) / side;
        }
        cells.push_back(std::move(cell));
    }
    // Small images get a cell 110 wide to leave room for the label, but their height is not
    // padded: 20 x 20 at scale 2 takes 110 x 40.
    const auto cellSize = [](const Cell& cell) {
        constexpr double kMinWidth = 110;
        if (!cell.image)
            return os::Size{kMinWidth, 30};
        return os::Size{std::max(kMinWidth, std::ceil(cell.image->pixelWidth() * cell.scale)),
            std::ceil(cell.image->pixelHeight() * cell.scale)};
    };
    // At least 1, because the loops below step by this number and divide by it.
    const int columns = std::max(1, options.columns);
    std::vector<double> rowHeights;
    double width = 0;
    for (size_t i = 0; i < cells.size(); i += columns) {
        // Starts at the left margin; each cell then adds its width and a gap, so two cells of 110
        // make 10 + 120 + 120 = 250.
        double rowWidth = kPad, rowHeight = 0;
        for (size_t j = i; j < std::min(cells.size(), i + columns); ++j) {
            const os::Size size = cellSize(cells[j]);
            rowWidth += size.width + kPad;
            rowHeight = std::max(rowHeight, size.height);
        }
        width = std::max(width, rowWidth);
        rowHeights.push_back(rowHeight);
    }
    const int top = options.title.empty() ? 0 : kTitleHeight;
    double height = top + kPad;
    for (double rowHeight : rowHeights)
        height += rowHeight + kLabelHeight + kPad;
    os::Surface surface = os::makeSurface(int(width), int(height));
    if (!surface) {
        error = "the sheet is too large";
        return false;
    }
    cairo_t* cr = cairo_create(surface.get());
    cairo_set_source_rgb(cr, 0.13, 0.13, 0.14);
    cairo_paint(cr);
    os::TextStyle label;
    label.fontSize = 10;
    label.color = {0.9, 0.9, 0.9, 1};
    label.alignment = os::TextAlignment::Center;
    if (!options.title.empty()) {
        os::TextStyle title = label;
        title.fontSize = 16;
        title.bold = true;
        os::drawText(cr, options.title, os::Rect{0, 6, width, double(kTitleHeight)}, title);
    }
    double y = top + kPad;
    for (size_t i = 0; i < cells.size(); ++i) {
        const size_t row = i / columns;
        // The first cell of a later row moves y past the row above: its highest cell, its label
        // strip and the gap.
        if (i % columns == 0 && i > 0)
            y += rowHeights[row - 1] + kLabelHeight + kPad;
        double x = kPad;
        // Cell widths differ, so x is summed afresh from the start of the row.
        for (size_t j = row * columns; j < i; ++j)
            x += cellSize(cells[j]).width + kPad;
        const Cell& cell = cells[i];
        const os::Size size = cellSize(cell);
        if (cell.image) {
            const double w = cell.image->pixelWidth() * cell.scale, h = cell.image->pixelHeight() * cell.scale;
            // Centres an image narrower than its cell: 40 wide in a cell of 110 starts 35 in.
            const double left = x + (size.width - w) / 2;
            fillChecker(cr, left, y, w, h);
            cairo_save(cr);
            cairo_translate(cr, left, y);
            cairo_scale(cr, cell.scale, cell.scale);
            cairo_set_source_surface(cr, cell.image->surface(), 0, 0);
            // Nearest keeps enlarged pixels as sharp blocks, while shrinking needs a filter that
            // blends them. The filter belongs to the current source pattern, so it must be set
            // after the source.
            cairo_pattern_set_filter(cairo_get_source(cr), cell.scale >= 1 ? CAIRO_FILTER_NEAREST : CAIRO_FILTER_GOOD);
            cairo_paint(cr);
            cairo_restore(cr);
        }
        const std::string text = cell.image ? cell.name + " " + std::to_string(cell.image->pixelWidth()) + "x" +
                std::to_string(cell.image->pixelHeight())
                                            : cell.name + " (unreadable)";
        // Placed under the row's highest cell, not under its own image, so the labels of a row
        // line up.
        os::drawText(cr, text, os::Rect{x, y + rowHeights[row] + 2, size.width, double(kLabelHeight)}, label);
    }
    cairo_destroy(cr);
    cairo_surface_flush(surface.get());
    os::Error encodeError;
    const auto png = os::Image::fromSurface(surface)->pngData(&encodeError);
    if (png.empty()) {
        error = "cannot encode the sheet: " + encodeError.description();
        return false;
    }
    return writeOutputFile(out, png, error);
}

} // namespace mkres
