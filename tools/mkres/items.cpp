/*
 * Turns a directory of item folders into the bundle's item files. addItems checks the folder names
 * and their numbering, then lets several threads read each folder's recipe and paint it through
 * paintItem, which picks the painter by group. Pictures are encoded as PNG and wrapped by
 * scrambledItemFile, while texts are added as they are. Painting code reports faults by throwing;
 * the worker loop turns them into one message a folder, and addItems returns the first in folder
 * order.
 */
#include "tools/mkres/items.h"

#include "runtime/platform/resource_scramble.h"
#include "tools/mkres/face_art.h"
#include "tools/mkres/file_io.h"
#include "tools/mkres/layer_art.h"
#include "tools/mkres/png_write.h"
#include "tools/mkres/recipe.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <map>
#include <set>
#include <stdexcept>
#include <thread>

namespace mkres {

namespace fs = std::filesystem;
using namespace proc;

namespace {

// Keep in step with the branches of paintItem: a group listed here without a branch there would be
// accepted but get no pictures.
const std::set<std::string> kGroups = {"sp", "ssp", "expression", "eyebase", "teeth", "skin"};
constexpr const char* kHeaderTag = "vesperin";

std::vector<uint8_t> pngOf(const Canvas& canvas)
{
    // PNG stores its top row first, so the rows are taken in that order here, unlike the TGA
    // textures, which keep texture order.
    const std::vector<uint8_t> rgba = canvas.rgbaBytesTopFirst();
    return encodePng(rgba.data(), canvas.width(), canvas.height(), PngColor::Rgba);
}

// Bilinear sample of a canvas at (u, v) in [0, 1], clamped to its edges.
void sample(const Canvas& canvas, double u, double v, Rgb& color, double& alpha)
{
    // Pixel centres lie at half steps, hence the 0.5: on a canvas 256 wide, u = 0.5 falls at x =
    // 127.5, halfway between pixels 127 and 128. The clamp keeps x0 and y0 on the canvas, and the
    // minimum below does the same for their right and upper neighbours.
    const double x = std::clamp(u * canvas.width() - 0.5, 0.0, canvas.width() - 1.0);
    const double y = std::clamp(v * canvas.height() - 0.5, 0.0, canvas.height() - 1.0);
    const int x0 = int(x), y0 = int(y);
    const int x1 = std::min(x0 + 1, canvas.width() - 1), y1 = std::min(y0 + 1, canvas.height() - 1);
    const double fx = x - x0, fy = y - y0;
    double out[4] = {};
    const double weights[4] = {(1 - fx) * (1 - fy), fx * (1 - fy), (1 - fx) * fy, fx * fy};
    const double* corners[4] = {canvas.at(x0, y0), canvas.at(x1, y0), canvas.at(x0, y1), canvas.at(x1, y1)};
    for (int k = 0; k < 4; ++k) {
        // Colours are weighted by alpha as well as by distance, so transparent pixels do not tint
        // the result. Halfway between an opaque red pixel and a transparent one, alpha is 0.5 and
        // the colour, divided by alpha again, is still full red. Where all four corners are
        // transparent there is nothing to divide by, and the colour stays at its default.
        const double a = corners[k][3] * weights[k];
        for (int c = 0; c < 3; ++c)
            out[c] += corners[k][c] * a;
        out[3] += a;
    }
    alpha = out[3];
    color = alpha > 0 ? Rgb{out[0] / alpha, out[1] / alpha, out[2] / alpha} : Rgb{};
}

// ---------------------------------------------------------------------------
// Eyes.

EyeStyle eyeStyle(Recipe& recipe)
{
    // Each setting falls back to the default in EyeStyle, so a recipe names only what differs from
    // a plain human eye.
    EyeStyle style;
    style.sclera = recipe.color("sclera", style.sclera);
    style.scleraCorner = recipe.color("sclera_corner", style.scleraCorner);
    style.veins = recipe.number("veins", style.veins);
    style.veinColor = recipe.color("vein_color", style.veinColor);
    style.redness = recipe.number("redness", style.redness);
    style.irisRadius = recipe.number("iris_radius", style.irisRadius);
    style.irisInner = recipe.color("iris_inner", style.irisInner);
    style.irisOuter = recipe.color("iris_outer", style.irisOuter);
    style.fibres = recipe.number("fibres", style.fibres);
    style.limbus = recipe.number("limbus", style.limbus);
    style.irisGlow = recipe.number("glow", style.irisGlow);
    const std::string pupil = recipe.text("pupil", "round");
    if (pupil != "round" && pupil != "slit" && pupil != "none")
        throw std::runtime_error("pupil: round, slit or none, not " + pupil);
    style.pupil = pupil == "round" ? PupilShape::Round : pupil == "slit" ? PupilShape::Slit : PupilShape::None;
    style.pupilRadius = recipe.number("pupil_radius", style.pupilRadius);
    style.pupilColor = recipe.color("pupil_color", style.pupilColor);
    style.milky = recipe.number("milky", style.milky);
    style.milkColor = recipe.color("milk_color", style.milkColor);
    style.catchlight = recipe.number("catchlight", style.catchlight);
    style.seed = uint32_t(recipe.number("seed", style.seed));
    return style;
}

// The eye in an almond opening between dark lids, as the picker shows it.
Canvas eyeThumbnail(const Canvas& strip)
{
    Canvas thumb(kThumbSide, kThumbSide);
    // Strip units across half the opening: a little wider than the face's
    // opening (5 / 3 units), so the iris is drawn as large as on the face.
    constexpr double kHalfOpening = 1.9;
    thumb.forEach([&](int px, int py, double u, double v) {
        // The factor 1.12 leaves a margin: the picture reaches x = ±2.13, while the eye corners
        // lie at ±1.9.
        const double x = (u - 0.5) * 2 * kHalfOpening * 1.12;
        const double y = (v - 0.5) * 2 * kHalfOpening * 1.12;
        // `across` is 1 at the middle, 0 at the eye corners and negative beyond them. There the
        // lid height is set to -1, because a negative base with a fractional exponent gives NaN;
        // -1 also keeps `edge` negative, which means skin.
        const double across = 1 - std::pow(x / kHalfOpening, 2);
        const double lid = across > 0 ? 1.55 * std::pow(across, 0.8) : -1;
        // Signed distance in height to the nearer lid, positive inside the opening. At x = y = 0
        // the lid height is 1.55 and the opening's middle is raised by 0.1, so the edge is 1.45.
        const double edge = lid - std::fabs(y - 0.1 * across);
        const double skin = 0.5 + 0.5 * fbm(x * 2, y * 2, 3, 3);
        thumb.set(px, py, mix(rgb(0x2a1512), rgb(0x4a2a24), skin * smoothstep(0.0, 0.8, -edge)), 1);
        Rgb c;
        double a = 0;
        // The strip is taken as 9 units wide and 5 high, so the eye corners at x = ±1.9 read it at
        // u = 0.29 and 0.71.
        sample(strip, x / 9 + 0.5, y / 5 + 0.5, c, a);
        // Shadow under the lids: brightness is 0.55 at the rim and reaches full 0.6 units further
        // in.
        const double shade = 1 - 0.45 * smoothstep(0.6, 0.0, edge);
        thumb.over(px, py, scale(c, shade), a * smoothstep(-0.04, 0.04, edge));
        // The lid line is drawn last, over skin and eye alike, and weaker along the lower lid (y
        // at or below 0).
        thumb.over(px, py, rgb(0x120808), smoothstep(0.09, 0.0, std::fabs(edge)) * (y > 0 ? 1.0 : 0.55));
    });
    return thumb;
}

// ---------------------------------------------------------------------------
// Teeth.

TeethStyle teethStyle(Recipe& recipe)
{
    TeethStyle style;
    const std::string shape = recipe.text("shape", "even");
    const std::map<std::string, ToothShape> shapes = {{"even", ToothShape::Even}, {"fangs", ToothShape::Fangs},
        {"shark", ToothShape::Shark}, {"needles", ToothShape::Needles}, {"tusks", ToothShape::Tusks},
        {"broken", ToothShape::Broken}, {"worn", ToothShape::Worn}};
    // Tested before the lookup so that the message lists the valid shapes; at() alone would throw
    // without naming the setting.
    if (!shapes.contains(shape))
        throw std::runtime_error("shape: even, fangs, shark, needles, tusks, broken or worn, not " + shape);
    style.shape = shapes.at(shape);
    style.enamel = recipe.color("enamel", style.enamel);
    style.root = recipe.color("root", style.root);
    style.stain = recipe.number("stain", style.stain);
    style.decay = recipe.number("decay", style.decay);
    style.blood = recipe.number("blood", style.blood);
    style.missing = recipe.number("missing", style.missing);
    style.gum = recipe.color("gum", style.gum);
    style.metal = recipe.number("metal", style.metal);
    style.metalColor = recipe.color("metal_color", style.metalColor);
    style.length = recipe.number("length", style.length);
    style.seed = uint32_t(recipe.number("seed", style.seed));
    return style;
}

// Both rows in a dark open mouth framed by lips.
Canvas teethThumbnail(const Canvas& upper, const Canvas& lower)
{
    Canvas thumb(kThumbSide, kThumbSide);
    thumb.forEach([&](int px, int py, double u, double v) {
        // The mouth: a rounded opening, dark inside, lips around.
        const double mx = (u - 0.5) / 0.46, my = (v - 0.5) / 0.4;
        // A superellipse: r is 1 on the rim of the opening and below 1 inside, and the exponent
        // 2.6 makes it squarer than an ellipse, for which it would be 2. The layers below go from
        // back to front: lips, dark mouth, teeth.
        const double r = std::pow(std::pow(std::fabs(mx), 2.6) + std::pow(std::fabs(my), 2.6), 1 / 2.6);
        thumb.set(px, py, mix(rgb(0x7a2a2e), rgb(0x3a1014), smoothstep(1.0, 1.25, r)), 1);
        thumb.over(px, py, mix(rgb(0x140305), rgb(0x2a080b), smoothstep(0.2, 1.0, r)), smoothstep(1.0, 0.93, r));
        // Texture u 0.14..0.86 across; the upper row's band shown in the top
        // half, the lower row's in the bottom half.
        const double tu = 0.04 + u * 0.92;
        Rgb c;
        double a = 0;
        // Each half shows a band 0.3 high of its own row's texture: the top half runs from 0.08 to
        // 0.38 in the upper picture, the bottom half from 0.12 to 0.42 in the lower one. The two
        // do not meet at the middle, where the view jumps from one picture to the other.
        if (v > 0.5) {
            sample(upper, tu, 0.08 + (v - 0.5) / 0.5 * 0.3, c, a);
        } else {
            sample(lower, tu, 0.12 + v / 0.5 * 0.3, c, a);
        }
        thumb.over(px, py, c, a * smoothstep(1.0, 0.9, r));
    });
    return thumb;
}

// ---------------------------------------------------------------------------

struct Folder {
    std::string group;
    int index;
    fs::path path;
};

// Throws where readSourceFile returns false, so that a missing file reaches the worker loop's
// handler like a fault in a recipe.
std::string readText(const fs::path& path)
{
    std::vector<uint8_t> bytes;
    std::string error;
    if (!readSourceFile(path, bytes, error))
        throw std::runtime_error(error);
    return std::string(bytes.begin(), bytes.end());
}

void addPicture(BundleTree& tree, const std::string& folder, const std::string& name, const std::vector<uint8_t>& png)
{
    // The name ends in .dll, but the content is a PNG behind the scrambled item header.
    tree.add(folder + "/" + name + ".dll", scrambledItemFile(png));
}

// Adds one folder's files under `out`, a thumbnail in each group. It may throw after some files
// have been added, which does no harm because `tree` belongs to this folder alone and is dropped
// on an error.
void paintItem(BundleTree& tree, const Folder& folder, const std::string& out, Recipe& recipe,
    const std::vector<HorrorExpression>& expressions)
{
    if (folder.group == "eyebase") {
        const Canvas strip = paintEyeStrip(eyeStyle(recipe), 256, 128);
        addPicture(tree, out, "eyebase", pngOf(strip));
        addPicture(tree, out, "thumb", pngOf(eyeThumbnail(strip)));
    } else if (folder.group == "teeth") {
        const TeethStyle style = teethStyle(recipe);
        const Canvas upper = paintTeeth(style, true, 128), lower = paintTeeth(style, false, 128);
        addPicture(tree, out, "upper_teeth", pngOf(upper));
        addPicture(tree, out, "lower_teeth", pngOf(lower));
        addPicture(tree, out, "thumb", pngOf(teethThumbnail(upper, lower)));
    } else if (folder.group == "skin") {
        const LayerPictures layer = paintSkin(recipe);
        addPicture(tree, out, "hige", pngOf(layer.picture));
        tree.addText(out + "/edpr12.txt", layer.text);
        addPicture(tree, out, "thumb", pngOf(layer.thumbnail));
    } else if (folder.group == "sp" || folder.group == "ssp") {
        // The default is empty, so a recipe that leaves out the kind is refused instead of being
        // painted as one of the two.
        const std::string kind = recipe.text("kind", "");
        if (kind != "beard" && kind != "hair")
            throw std::runtime_error("kind: beard or hair, not \"" + kind + "\"");
        // Hair and beard differ in painter, file names and text file; the follow map is written
        // for beards only.
        const bool hair = kind == "hair";
        const LayerPictures layer = hair ? paintHair(recipe) : paintBeard(recipe);
        addPicture(tree, out, hair ? "hair" : "hige", pngOf(layer.picture));
        addPicture(tree, out, hair ? "hairz" : "higez",
            encodePng(layer.depth.data(), layer.mapSide, layer.mapSide, PngColor::Gray));
        if (!hair)
            addPicture(
                tree, out, "trsmap", encodePng(layer.follow.data(), layer.mapSide, layer.mapSide, PngColor::Gray));
        tree.addText(out + (hair ? "/edpr11.txt" : "/edpr12.txt"), layer.text);
        addPicture(tree, out, "thumb", pngOf(layer.thumbnail));
    } else if (folder.group == "expression") {
        // The default of -1 makes a recipe without the setting fail the range check below. An
        // expression item has no picture but its thumbnail, drawn from the compiled table.
        const int expression = int(recipe.number("expression", -1));
        if (expression < 0 || expression >= int(expressions.size()))
            throw std::runtime_error("expression: an index of the horror table, not " + std::to_string(expression));
        addPicture(tree, out, "thumb", pngOf(paintExpressionThumbnail(expressions[expression])));
    }
    // Has to come after the painting, since the branches above read the recipe's settings as they
    // go.
    recipe.checkAllRead();
}

} // namespace

std::vector<uint8_t> scrambledItemFile(const std::vector<uint8_t>& file)
{
    // The first four bytes add up to the header's length (12); a tag fills
    // the rest.
    constexpr size_t kHeader = 12;
    // Zero-filled, so after bytes[0] = 12 the next three stay 0 and the first four add up to 12. A
    // 100-byte file gives 112 bytes.
    std::vector<uint8_t> bytes(kHeader + file.size(), 0);
    bytes[0] = kHeader;
    std::memcpy(bytes.data() + 4, kHeaderTag, 8);
    if (!file.empty())
        std::memcpy(bytes.data() + kHeader, file.data(), file.size());
    // Runs in place over header and content together, so it must come after both are filled in.
    runtime::scrambleResource(bytes.data(), int32_t(bytes.size()));
    return bytes;
}

// Names and numbering are checked for all folders before any is painted, and these checks leave
// `tree` untouched. If painting fails, the folders sorted before the faulty one have already been
// added, so the caller should not use the tree after a false return.
bool addItems(
    BundleTree& tree, const fs::path& directory, const std::vector<HorrorExpression>& expressions, std::string& error)
{
    std::vector<Folder> folders;
    std::error_code ec;
    // If the directory cannot be opened, the iterator equals the end and the loop does not run;
    // the reason is left in `ec`, which is looked at afterwards.
    for (const auto& entry : fs::directory_iterator(directory, ec)) {
        if (!entry.is_directory())
            continue;
        const std::string name = entry.path().filename().string();
        // Splits off the last five characters: "sp00012" gives group "sp" and index 12. A name of
        // five characters or fewer leaves no group and is refused. Five checked digits also mean
        // that stoi cannot fail or overflow.
        const size_t digits = name.size() >= 5 ? name.size() - 5 : 0;
        const std::string group = name.substr(0, digits);
        const bool numbered = digits > 0 && std::all_of(name.begin() + digits, name.end(), ::isdigit);
        if (!numbered || !kGroups.contains(group)) {
            error = entry.path().string() +
                ": an item folder is named <group><5 digits> (sp, ssp, expression, "
                "eyebase, teeth, skin)";
            return false;
        }
        folders.push_back({group, std::stoi(name.substr(digits)), entry.path()});
    }
    if (ec) {
        error = "cannot list " + directory.string() + ": " + ec.message();
        return false;
    }
    // Directory order is unspecified, and the gap check below needs each group's indexes in rising
    // order.
    std::sort(folders.begin(), folders.end(),
        [](const Folder& a, const Folder& b) { return std::tie(a.group, a.index) < std::tie(b.group, b.index); });
    // The catalog counts a group's folders from index 0 up to the first gap.
    std::map<std::string, int> next;
    for (const Folder& folder : folders) {
        // A group's counter starts at 0 on first use. With folders 0, 1 and 3, the third is
        // compared with 2 and reported.
        if (folder.index != next[folder.group]++) {
            error = folder.path.string() + ": the " + folder.group + " folders must run 0, 1, 2 ... without a gap";
            return false;
        }
    }
    // Folders are painted in parallel, each into a tree of its own, and
    // added in folder order: the result does not depend on the threads.
    std::vector<BundleTree> painted(folders.size());
    std::vector<std::string> errors(folders.size());
    std::atomic<size_t> claimed{0};
    const auto work = [&] {
        // The atomic increment hands out each index once, so a thread with quick folders simply
        // takes more of them.
        for (size_t i = claimed++; i < folders.size(); i = claimed++) {
            const Folder& folder = folders[i];
            const std::string out = "hgitem_dll/" + folder.path.filename().string();
            // An exception that left a thread's function would end the program, so it is kept as
            // this folder's error and the worker goes on.
            try {
                painted[i].addText(out + "/price.txt", readText(folder.path / "price.txt"));
                Recipe recipe(readText(folder.path / "item.txt"));
                paintItem(painted[i], folder, out, recipe, expressions);
            } catch (const std::exception& e) {
                errors[i] = folder.path.string() + ": " + e.what();
            }
        }
    };
    // The calling thread works too, hence the minus one: 16 hardware threads give 7 extra workers,
    // 8 in all. hardware_concurrency may return 0 when the number is unknown; then no thread is
    // started and the caller does all the work.
    std::vector<std::thread> threads(std::max(1u, std::min(8u, std::thread::hardware_concurrency())) - 1);
    for (std::thread& thread : threads)
        thread = std::thread(work);
    work();
    for (std::thread& thread : threads)
        thread.join();
    // Read only after the joins, when no worker writes any more. Going in folder order reports the
    // same error whichever thread failed first.
    for (size_t i = 0; i < folders.size(); ++i) {
        if (!errors[i].empty()) {
            error = errors[i];
            return false;
        }
        for (const auto& [path, bytes] : painted[i].files())
            tree.add(path, bytes);
    }
    return true;
}

} // namespace mkres
