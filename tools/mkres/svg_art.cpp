/*
 * Turns SVG sources into PNG or JPEG bytes, either for one file on disk or for a whole directory
 * added to a bundle tree. Both routes load the text, replace its placeholder line with the
 * definitions kept in the same folder, and rasterise the result through librsvg onto a cairo
 * surface. Failures travel as a false return with a message in `error`, and the first one ends the
 * run. The directory route reads each folder's definitions once and shares them among its
 * drawings.
 */
#include "tools/mkres/svg_art.h"

#include "tools/mkres/file_io.h"

#include "os/graphics/Image.h"
#include "os/graphics/surface.h"

#include <librsvg/rsvg.h>

#include <algorithm>
#include <cmath>
#include <memory>

namespace mkres {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kSharedDefsLine = "<!--#shared-defs-->";
constexpr const char* kDefsFile = "_defs.svg";
constexpr double kJpegQuality = 0.9;

struct GObjectDeleter {
    void operator()(void* object) const { g_object_unref(object); }
};

// Takes ownership of the error and frees it, so the caller must not touch it afterwards. The
// message is copied out first because it lives inside the error.
std::string takeMessage(GError* gerror)
{
    std::string message = gerror ? gerror->message : "unknown error";
    if (gerror)
        g_error_free(gerror);
    return message;
}

// An empty result may also come from an empty file, so loadSource judges failure by `error`, which
// therefore has to be empty on entry.
std::string readText(const fs::path& path, std::string& error)
{
    std::vector<uint8_t> bytes;
    if (!readSourceFile(path, bytes, error))
        return {};
    return std::string(bytes.begin(), bytes.end());
}

} // namespace

bool expandSharedDefs(const std::string& source, const std::string& defs, std::string& expanded, std::string& error)
{
    const size_t line = source.find(kSharedDefsLine);
    // Without the placeholder the source passes through unchanged and the definitions are not
    // looked at.
    if (line == std::string::npos) {
        expanded = source;
        return true;
    }
    // The splice runs from the first "<defs" through the first "</defs>", closing tag included.
    // Whatever surrounds it in the definitions file, such as an outer svg element, is left out
    // because it does not belong in the middle of another drawing.
    const size_t begin = defs.find("<defs");
    const std::string_view close = "</defs>";
    const size_t end = defs.find(close);
    if (begin == std::string::npos || end == std::string::npos || end < begin) {
        error = std::string("the shared definitions (") + kDefsFile + ") have no <defs> element";
        return false;
    }
    expanded = source.substr(0, line) + defs.substr(begin, end + close.size() - begin) +
        source.substr(line + kSharedDefsLine.size());
    return true;
}

bool rasteriseSvg(const std::string& document, bool jpeg, std::vector<uint8_t>& encoded, std::string& error)
{
    GError* gerror = nullptr;
    std::unique_ptr<RsvgHandle, GObjectDeleter> handle(
        rsvg_handle_new_from_data(reinterpret_cast<const guint8*>(document.data()), document.size(), &gerror));
    if (!handle) {
        error = "not a drawing: " + takeMessage(gerror);
        return false;
    }
    // The resolution converts physical units: at 96 dpi a width of "1in" becomes 96 pixels. It has
    // to be set before the size is asked for.
    rsvg_handle_set_dpi(handle.get(), 96.0);
    double width = 0, height = 0;
    // Writing the lower bounds as !(x >= 1) also turns away NaN, which a plain x < 1 would let
    // through.
    if (!rsvg_handle_get_intrinsic_size_in_pixels(handle.get(), &width, &height) || !(width >= 1) || !(height >= 1) ||
        width > 4096 || height > 4096) {
        error = "the drawing needs a width and a height in pixels (1 to 4096)";
        return false;
    }
    const int pixelWidth = static_cast<int>(std::lround(width));
    const int pixelHeight = static_cast<int>(std::lround(height));
    os::Surface surface = os::makeSurface(pixelWidth, pixelHeight);
    if (!surface) {
        error = "no memory for the picture";
        return false;
    }
    cairo_t* cr = cairo_create(surface.get());
    // The viewport uses the rounded size, so a drawing 100.4 wide is fitted to the 100-pixel
    // surface.
    const RsvgRectangle viewport = {0, 0, double(pixelWidth), double(pixelHeight)};
    const bool drawn = rsvg_handle_render_document(handle.get(), cr, &viewport, &gerror);
    cairo_destroy(cr);
    if (!drawn) {
        error = "cannot draw: " + takeMessage(gerror);
        return false;
    }
    // Cairo may hold back drawing, so pending work is flushed before the pixels are read.
    cairo_surface_flush(surface.get());
    const auto image = os::Image::fromSurface(surface);
    os::Error encodeError;
    encoded = jpeg ? image->jpegData(kJpegQuality, &encodeError) : image->pngData(&encodeError);
    // Empty output is the sign that encoding failed, for either format.
    if (encoded.empty()) {
        error = "cannot encode: " + encodeError.description();
        return false;
    }
    return true;
}

namespace {

// The text of `source` with its shared definitions expanded; `defsByFolder`
// keeps the definitions read so far.
bool loadSource(
    const fs::path& source, std::map<fs::path, std::string>& defsByFolder, std::string& expanded, std::string& error)
{
    const std::string text = readText(source, error);
    if (!error.empty())
        return false;
    if (text.find(kSharedDefsLine) == std::string::npos) {
        expanded = text;
        return true;
    }
    const fs::path folder = source.parent_path();
    // The map belongs to the caller: addSvgArt passes the same one for each source, so a folder's
    // definitions are read from disk only at its first drawing that needs them.
    if (!defsByFolder.contains(folder)) {
        defsByFolder[folder] = readText(folder / kDefsFile, error);
        if (!error.empty())
            return false;
    }
    if (!expandSharedDefs(text, defsByFolder[folder], expanded, error)) {
        error = source.string() + ": " + error;
        return false;
    }
    return true;
}

} // namespace

bool renderSvgFile(const fs::path& svgFile, const fs::path& pngFile, std::string& error)
{
    std::map<fs::path, std::string> defs;
    std::string expanded;
    std::vector<uint8_t> png;
    // The output is PNG whatever extension the target path has.
    if (!loadSource(svgFile, defs, expanded, error) || !rasteriseSvg(expanded, false, png, error))
        return false;
    return writeOutputFile(pngFile, png, error);
}

bool addSvgArt(BundleTree& tree, const fs::path& directory, std::string& error)
{
    std::vector<fs::path> sources;
    std::error_code ec;
    // Passing `ec` to the constructor and to increment makes listing errors end the loop and reach
    // the check below instead of throwing.
    for (auto it = fs::recursive_directory_iterator(directory, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        const fs::path& path = it->path();
        // A leading underscore marks support files such as the shared definitions, which are not
        // pictures themselves.
        if (it->is_regular_file() && path.extension() == ".svg" && !path.filename().string().starts_with("_"))
            sources.push_back(path);
    }
    if (ec) {
        error = "cannot list " + directory.string() + ": " + ec.message();
        return false;
    }
    // Directory iteration has no specified order; sorting fixes the order in which pictures are
    // added and which faulty source is reported first.
    std::sort(sources.begin(), sources.end());

    std::map<fs::path, std::string> defsByFolder;
    for (const fs::path& source : sources) {
        // Only the last extension is dropped: "a/b.png.svg" below the directory becomes "a/b.png",
        // whose remaining extension selects the encoder.
        const fs::path output = source.lexically_relative(directory).replace_extension();
        const std::string type = output.extension().string();
        if (type != ".png" && type != ".jpg") {
            error = source.string() + ": an image source is named <name>.png.svg or <name>.jpg.svg";
            return false;
        }
        std::string expanded;
        if (!loadSource(source, defsByFolder, expanded, error))
            return false;
        std::vector<uint8_t> encoded;
        if (!rasteriseSvg(expanded, type == ".jpg", encoded, error)) {
            error = source.string() + ": " + error;
            return false;
        }
        // generic_string gives forward slashes on every platform, so bundle names do not depend on
        // where the tool runs. Pictures added before a later failure stay in the tree.
        tree.add(output.generic_string(), std::move(encoded));
    }
    return true;
}

} // namespace mkres
