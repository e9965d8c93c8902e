/*
 * Draws one frame of a face package off screen and writes it as a PNG. parseArguments fills an
 * Options through the callbacks of optionTable; drawFace then checks the input files, opens an
 * OpenGL ES context, starts the face runtime, loads and poses the face, draws it and encodes the
 * layer's pixels. The runtime is driven partly through globals, such as the expression path and
 * the current face, which have to be set before the calls that depend on them. The face must be
 * released before the context goes. Failures come back as false, or an empty PNG, with the reason
 * in error.
 */
#include "tools/facedraw/facedraw.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string_view>
#include <utility>

#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/gl/GLContext.h"
#include "os/gl/GLLayer.h"
#include "os/gl/view_framebuffer.h"
#include "os/graphics/BitmapContext.h"
#include "runtime/lib/face_model.h"
#include "runtime/lib/face_package_format.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/rendeng.h"
#include "runtime/lib/runtime_init.h"
#include "runtime/platform/face_package.h"
#include "runtime/platform/face_player.h"
#include "tools/cli/options.h"
#include "tools/facedraw/item_preview.h"

namespace facedraw {

const char* const kUsage = "usage: facedraw PACKAGE --out FILE.png [options]\n"
                           "       facedraw play PACKAGE [options]  (facedraw play --help)\n";

namespace {

constexpr const char* kAbout = "Draws one frame of a face package (as facegen synth writes it) off screen, as the\n"
                               "application's display shows it, and writes it as a PNG. Prints one line:\n"
                               "  frame FILE.png WIDTHxHEIGHT\n"
                               "The expression text and the texture files come from the bundle unless given.\n"
                               "\n"
                               "Options:\n";

constexpr const char* kExample = "\n"
                                 "Example:\n"
                                 "  facegen synth face.jpg 246.5 104.0 203.9 101.6 222.6 145.4 face.data\n"
                                 "  facedraw face.data --out rest.png\n"
                                 "  facedraw face.data --weights 16:1 --blink 0.5 --out scream.png\n";

// The largest frame side in pixels. parseInt applies it, in both signs, to every integer read
// here, expression indices included, and faceViewport allows a viewport side of four times as
// much.
constexpr int kMaxSide = 4096;
// Positions of the package loader's texture table that it fills from files
// beside the application (face_package.h).
constexpr int kFirstFilePosition = 2;
constexpr int kLastFilePosition = 8;

bool parseFloat(std::string_view text, float& value)
{
    return cli::parseNumber(text, value);
}

bool parseInt(std::string_view text, int& value)
{
    // Parsing into a long long lets the range be tested before narrowing to int; value is left
    // alone when the text is refused.
    long long parsed = 0;
    if (!cli::parseInteger(text, parsed) || parsed < -kMaxSide || parsed > kMaxSide)
        return false;
    value = static_cast<int>(parsed);
    return true;
}

// Splits "a<separator>b"; false without the separator.
bool splitPair(std::string_view text, char separator, std::string_view& first, std::string_view& second)
{
    const size_t at = text.find(separator);
    if (at == std::string_view::npos)
        return false;
    first = text.substr(0, at);
    second = text.substr(at + 1);
    return true;
}

// Adds each pair to options.weights: "16:1,3:0.5" gives (16, 1) and (3, 0.5). Pairs are stored as
// they are read, so those before a bad one stay in the list, and a second --weights adds to the
// first. Whether an index exists is tested in drawFace, because the expression count is known only
// once the face is loaded.
bool parseWeights(std::string_view text, Options& options, std::string& error)
{
    const std::string all(text);
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        std::string_view index, weight;
        int i = 0;
        float w = 0;
        if (!splitPair(item, ':', index, weight) || !parseInt(index, i) || i < 0 || !parseFloat(weight, w)) {
            error = "weights are INDEX:WEIGHT pairs separated by commas, not \"" + all + "\"";
            return false;
        }
        if (!(w >= 0.0f && w <= 1.0f)) {
            error = "the weight of expression " + std::string(index) + " is " + std::string(weight) +
                "; weights run from 0 to 1";
            return false;
        }
        options.weights.emplace_back(i, w);
        // A trailing comma leaves an empty text and ends the loop, so "16:1," is accepted, while
        // ",16:1" has an empty first item and is refused.
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    if (options.weights.empty())
        error = "weights are INDEX:WEIGHT pairs separated by commas, not \"" + all + "\"";
    return !options.weights.empty();
}

// The look target: two numbers within the eyes' range.
bool parseLook(std::string_view text, Options& options, std::string& error)
{
    // The numbers are stored before their range is tested, so after a refusal options.look may
    // hold the refused values.
    std::string_view first, second;
    if (!splitPair(text, ',', first, second) || !parseFloat(first, options.look[0]) ||
        !parseFloat(second, options.look[1])) {
        error = "look is X,Y, not \"" + std::string(text) + "\"";
        return false;
    }
    for (float v : options.look) {
        if (!(v >= -runtime::kEyeLookRange && v <= runtime::kEyeLookRange)) {
            char range[32];
            std::snprintf(range, sizeof range, "%g", double(runtime::kEyeLookRange));
            error = "the look target " + std::string(text) + " lies outside the eyes' range: X and Y each run from -" +
                range + " to " + range;
            return false;
        }
    }
    return true;
}

// The head's turn: three angles in degrees, each within a half turn.
bool parseTurn(std::string_view text, Options& options, std::string& error)
{
    // splitPair cuts at the first comma, so "10,-20,5" gives x "10" and rest "-20,5", which is cut
    // again. A fourth number would stay in z and make parseFloat fail.
    std::string_view x, rest, y, z;
    if (!splitPair(text, ',', x, rest) || !splitPair(rest, ',', y, z) || !parseFloat(x, options.turn[0]) ||
        !parseFloat(y, options.turn[1]) || !parseFloat(z, options.turn[2])) {
        error = "turn is X,Y,Z in degrees, not \"" + std::string(text) + "\"";
        return false;
    }
    for (float v : options.turn) {
        if (!(v >= -90.0f && v <= 90.0f)) {
            error = "the turn " + std::string(text) + " goes past a quarter turn: X, Y and Z each run from -90 to 90";
            return false;
        }
    }
    return true;
}

// The face, in the face player's render context (item layers are made in
// that context) and, while it wears items, as its current face.
struct LoadedFace {
    runtime::RenderContext& renderContext = runtime::renderContext;
    // The loader gets these arrays and zuReleaseFacePackage gets them back, so they have to live
    // as long as the face.
    runtime::TextureId* holders[runtime::kFaceTextureSlots] = {};
    uint8_t* images[runtime::kGrayImageSlots] = {};
    runtime::FaceModel* face = nullptr;
    bool wearsItems = false;

    // Runs on the early returns of drawFace too, when the face may still be null. Items come off
    // while the face is alive and current; currentFace is cleared before the release so that it
    // does not point at a released face.
    ~LoadedFace()
    {
        if (wearsItems)
            removeItemsFromFace();
        runtime::currentFace = nullptr;
        if (face)
            runtime::zuReleaseFacePackage(face, holders, images);
        runtime::runtimeRenderContext = nullptr;
    }
};

// Carries the pose from the options to the loaded face. The weight list has one entry for each
// expression of the face and is indexed without a test, so indices must have been checked against
// the count before. Expressions not named stay at 0, and the last weight wins when an index is
// repeated.
void applyPose(const Options& options, runtime::FaceModel* face)
{
    std::vector<float> weights(face->expressions.count, 0.0f);
    for (auto [index, weight] : options.weights)
        weights[index] = weight;
    runtime::zuSetExpressionWeights(face, weights.data());
    for (int side = 0; side < 2; ++side) {
        face->motion.eyelidCurves[side] = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
        face->motion.eyelidClosure[side] = options.blink;
    }
    runtime::zuSetEyeLookPoint(face, 1.0f, options.look);
    runtime::zuSetHeadRotation(face, options.turn);
    runtime::photoEyesEnabled = 1;
}

// One pixel of a frame (top row first) set to `rgb` when it lies inside.
void plot(os::GLSurface& frame, int x, int y, const uint8_t rgb[3])
{
    // Contours can run past the edges when the viewport is larger than the frame, so outside
    // pixels are dropped instead of written.
    if (x < 0 || y < 0 || x >= frame.width || y >= frame.height)
        return;
    // Pixels take four bytes, and the fourth is left as it was. In a frame 320 wide, pixel (2, 1)
    // starts at byte (320 + 2) * 4 = 1288.
    std::copy(rgb, rgb + 3, &frame.pixels[(size_t(y) * frame.width + x) * 4]);
}

// A polyline of face points (normalised, y up) drawn into the frame of a
// face drawn in the viewport (x, y, side), closed when asked.
void drawPolyline(os::GLSurface& frame, const runtime::Point2* points, int count, bool closed, int x, int y, int side,
    const uint8_t rgb[3])
{
    // The viewport is measured from the frame's bottom but rows count from the top, hence the
    // subtraction. With x = -80, y = 0, side = 480 and a height of 480, the point (0.5, 0.25)
    // lands at (160, 360).
    const auto pixel = [&](runtime::Point2 p) {
        return std::pair<float, float>{
            float(x) + p.x * float(side), float(frame.height) - (float(y) + p.y * float(side))};
    };
    // An open line of n points has n - 1 segments; a closed one has n, the last leading back to
    // point 0 through the modulo. With no points, neither kind enters the loop.
    for (int k = 0; k + (closed ? 0 : 1) < count; ++k) {
        const auto [x0, y0] = pixel(points[k]);
        const auto [x1, y1] = pixel(points[(k + 1) % count]);
        // One step for each pixel along the longer axis leaves no gaps: from (0, 0) to (3.2, 1)
        // takes 4 steps. The minimum of 1 keeps the division below valid when both ends coincide.
        const int steps = std::max(1, int(std::ceil(std::max(std::abs(x1 - x0), std::abs(y1 - y0)))));
        for (int s = 0; s <= steps; ++s) {
            const float t = float(s) / float(steps);
            plot(frame, int(std::floor(x0 + t * (x1 - x0))), int(std::floor(y0 + t * (y1 - y0))), rgb);
        }
    }
}

// The fitted points at rest: the head outline, each eye's fine outline
// (its upper line, then its lower line back) and the mouth line.
void drawContours(const runtime::FaceChara& chara, int x, int y, int side, os::GLSurface& frame)
{
    constexpr uint8_t kBlue[3] = {40, 120, 255}, kGreen[3] = {0, 255, 0}, kRed[3] = {255, 0, 0};
    const runtime::CharaSegment& outline = chara.segment[runtime::CHARA_FACE_OUTLINE];
    drawPolyline(frame, outline.points, outline.num, true, x, y, side, kBlue);
    for (const runtime::CharaSegment* fine : {&chara.rEyeFine, &chara.lEyeFine}) {
        const int n = fine->num / 2;
        // Room for the upper and lower line together, so n must not exceed 16.
        runtime::Point2 ring[32];
        // The lower line is read backwards so that the ring runs round the eye instead of crossing
        // it: with n = 3 the order is points 0, 1, 2, 5, 4, 3.
        for (int k = 0; k < n; ++k) {
            ring[k] = fine->points[k];
            ring[n + k] = fine->points[2 * n - 1 - k];
        }
        drawPolyline(frame, ring, 2 * n, true, x, y, side, kGreen);
    }
    const runtime::CharaSegment& mouth = chara.segment[runtime::CHARA_MOUTH];
    drawPolyline(frame, mouth.points, mouth.num, false, x, y, side, kRed);
}

// The viewport that frames the face: the middle of its eyes and mouth at the
// picture's middle, the eyes a third of the picture's smaller side apart.
void faceViewport(const runtime::FaceModel& face, int width, int height, int& x, int& y, int& side)
{
    const runtime::FaceChara& chara = face.chara;
    // The gap is positive only when rEyeCentre has the larger x; the floor of 0.01 keeps the
    // division below away from zero and negative sizes.
    const float gap = std::max(chara.rEyeCentre.x - chara.lEyeCentre.x, 0.01f);
    const float middleX = (chara.rEyeCentre.x + chara.lEyeCentre.x + chara.mouthCentre.x) / 3.0f;
    const float middleY = (chara.rEyeCentre.y + chara.lEyeCentre.y + chara.mouthCentre.y) / 3.0f;
    // For a 320x480 frame and a gap of 0.25, the side is 320 / 0.75, rounded to 427, which puts
    // the eyes about 107 pixels apart. The side is capped at 16384.
    side = std::min(kMaxSide * 4, static_cast<int>(std::lround(std::min(width, height) / (3.0f * gap))));
    // The viewport's origin is its bottom left; face y grows upward.
    x = static_cast<int>(std::lround(width / 2.0f - middleX * side));
    // The origin may be negative: with middleY 0.6, side 427 and height 480 it is 240 - 256.2,
    // rounded to -16, so the viewport starts below the frame.
    y = static_cast<int>(std::lround(height / 2.0f - middleY * side));
}

} // namespace

// The framebuffer is destroyed while its own context is current, since GL calls act on the current
// context. Only then is the context let go, before the member that owns it is destroyed. If
// another context is current, or none was made, nothing is touched.
OffscreenFrame::~OffscreenFrame()
{
    if (context && os::GLContext::current() == context.get()) {
        os::destroyViewFramebuffer(framebuffer);
        os::GLContext::setCurrent(nullptr);
    }
}

// The context is made current before the framebuffer is created, because the GL calls need it.
// What was made before a failure stays in the members, where the destructor finds it.
bool OffscreenFrame::open(int width, int height, std::string& error)
{
    os::Error glError;
    context = os::GLContext::create(&glError);
    if (!context || !os::GLContext::setCurrent(context.get())) {
        error = "no OpenGL ES context: " + glError.localizedDescription();
        return false;
    }
    layer = std::make_shared<os::GLLayer>(float(width), float(height));
    layer->setOpaque(true);
    if (os::createViewFramebuffer(*context, layer, GL_DEPTH_COMPONENT16_OES, framebuffer) !=
        GL_FRAMEBUFFER_COMPLETE_OES) {
        error = "cannot make a framebuffer of " + std::to_string(width) + "x" + std::to_string(height);
        return false;
    }
    return true;
}

std::vector<uint8_t> framePng(const os::GLSurface& frame, std::string& error)
{
    // A copy, because the bitmap context is given a writable pointer and the frame is const. It is
    // declared before the context, so it outlives it.
    std::vector<uint8_t> pixels = frame.pixels;
    os::Error encodeError;
    const auto context = os::BitmapContext::create(
        pixels.data(), frame.width, frame.height, os::PixelFormat::RGBX, os::Origin::TopLeft, &encodeError);
    std::vector<uint8_t> png;
    if (context)
        png = context->makeImage()->pngData(&encodeError);
    if (png.empty())
        error = "cannot encode the frame: " + encodeError.localizedDescription();
    return png;
}

namespace {

// The options, each applied to `options`.
std::vector<cli::Option> optionTable(Options& options)
{
    // Lets a callback end in "test || refuse(...)": the message is set and the false that apply
    // has to return comes out of the same expression.
    const auto refuse = [](std::string& error, std::string message) {
        error = std::move(message);
        return false;
    };
    // The callbacks hold options by reference, so the table must not outlive the Options it was
    // made for. Each call builds a new table, and helpText makes one over a throwaway Options just
    // for the names and help lines.
    return {
        {"--out", "FILE.png", "the PNG to write",
            [&options](std::string_view value, std::string&) {
                options.out = value;
                return true;
            }},
        {"--weights", "I:W[,I:W...]", "expression I at weight W (0 to 1); the others stay 0",
            [&options](std::string_view value, std::string& error) { return parseWeights(value, options, error); }},
        {"--blink", "C", "eyelid closure of both eyes, 0 open to 1 closed",
            [&options, refuse](std::string_view value, std::string& error) {
                return (parseFloat(value, options.blink) && options.blink >= 0 && options.blink <= 1) ||
                    refuse(error, "blink is a closure from 0 to 1, not \"" + std::string(value) + "\"");
            }},
        {"--look", "X,Y", "eye look target in drawing units, -0.15 to 0.15 each (0,0 straight ahead)",
            [&options](std::string_view value, std::string& error) { return parseLook(value, options, error); }},
        {"--turn", "X,Y,Z", "head rotation in degrees about x (nod), y (turn) and z (tilt), -90 to 90 each",
            [&options](std::string_view value, std::string& error) { return parseTurn(value, options, error); }},
        {"--size", "WxH", "frame size in pixels (default 320x480, as the display)",
            [&options, refuse](std::string_view value, std::string& error) {
                std::string_view first, second;
                // Only the lower limit is tested here; the upper one of 4096 comes from parseInt.
                return (splitPair(value, 'x', first, second) && parseInt(first, options.width) &&
                           parseInt(second, options.height) && options.width >= 1 && options.height >= 1) ||
                    refuse(error, "size is WIDTHxHEIGHT (1 to 4096 each), not \"" + std::string(value) + "\"");
            }},
        {"--expressions", "FILE", "expression text (default: faceanim_horror.txt of the bundle)",
            [&options](std::string_view value, std::string&) {
                options.expressions = value;
                return true;
            }},
        {"--resources", "DIR", "folder of the texture files beside the application (default: the bundle)",
            [&options](std::string_view value, std::string&) {
                options.resources = value;
                return true;
            }},
        {"--items", "DIR[,DIR...]",
            "item folders (hgitem_dll/...) whose eyes, teeth, skin, beard or hair the face wears",
            [&options](std::string_view value, std::string&) {
                // An empty name between commas is kept, a trailing comma adds nothing: "a,,b,"
                // gives "a", "" and "b".
                for (std::string_view rest = value; !rest.empty();) {
                    const size_t comma = rest.find(',');
                    options.items.emplace_back(rest.substr(0, comma));
                    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
                }
                return true;
            }},
        {"--face", "", "frames the face: its eyes and mouth fill the middle of the picture",
            [&options](std::string_view, std::string&) {
                options.frameFace = true;
                return true;
            }},
        {"--contours", "",
            "draws the face's fitted points at rest over the frame: the head outline (blue), the eyes' "
            "outlines (green) and the mouth line (red)",
            [&options](std::string_view, std::string&) {
                options.contours = true;
                return true;
            }},
        {"--verbose", "", "the face runtime's own lines on standard error",
            [&options](std::string_view, std::string&) {
                options.verbose = true;
                return true;
            }},
    };
}

// A face package starts with the length of its model record, and the record
// with the magic number.
bool isFacePackage(const std::vector<uint8_t>& package)
{
    // The order of the tests matters: the magic number is read only after the record's bounds have
    // been accepted. The length test also makes sure that the flags word lies inside the record,
    // which checkInputs relies on when it reads the kind of eyes.
    uint32_t recordLength = 0;
    return runtime::packageRecordBounds(package.data(), package.size(), 0, &recordLength) &&
        recordLength >= runtime::kRecordFlagsOffset + sizeof(int32_t) &&
        runtime::readRecordU32(package.data() + runtime::kPackageLengthWordSize) == runtime::kFaceModelMagic;
}

bool isFile(const std::filesystem::path& path)
{
    // The overload with an error_code does not throw on a file system error; a path that cannot be
    // examined counts as no file.
    std::error_code failure;
    return std::filesystem::is_regular_file(path, failure);
}

} // namespace

std::string helpText()
{
    Options ignored;
    const std::vector<cli::Option> options = optionTable(ignored);
    return std::string(kUsage) + "\n" + kAbout + cli::optionHelp(options) + kExample;
}

bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    const std::vector<cli::Option> table = optionTable(options);
    std::vector<std::string> positional;
    switch (cli::parseCommandLine(argc, argv, 1, table, positional, error)) {
    case cli::ParseResult::help:
        // Returns before the package and output file are asked for, so a caller has to look at
        // options.help before it draws.
        options.help = true;
        return true;
    case cli::ParseResult::error:
        return false;
    case cli::ParseResult::ok:
        break;
    }
    if (positional.size() > 1) {
        error = "more than one package given";
        return false;
    }
    if (!positional.empty())
        options.package = positional.front();
    if (options.package.empty() || options.out.empty()) {
        error = options.package.empty() ? "no package given" : "no output file given (--out)";
        return false;
    }
    return true;
}

// Settles the package, the expression text and the texture files before any GL or runtime work, so
// that a missing one is reported by its path. Paths given in the options go before those of the
// bundle. The outputs are filled along the way and are complete only when the result is true.
bool checkInputs(const Options& options, std::vector<uint8_t>& package, std::string& expressions,
    std::string& resources, std::string& error)
{
    os::Error readError;
    std::optional<os::Bytes> bytes = os::readFile(options.package, &readError);
    if (!bytes || bytes->empty()) {
        error = "cannot read the package " + options.package +
            (bytes ? std::string(": it is empty") : ": " + readError.localizedDescription());
        return false;
    }
    if (!isFacePackage(*bytes)) {
        error = "cannot load the face in " + options.package + ": it is not a face package";
        return false;
    }
    package = std::move(*bytes);

    const os::Bundle bundle = os::Bundle::main();
    expressions = options.expressions;
    if (expressions.empty()) {
        const auto found = bundle.pathForResource("faceanim_horror", "txt");
        if (!found) {
            error = "the bundle " + bundle.root().string() +
                " has no faceanim_horror.txt; give the expression text with --expressions";
            return false;
        }
        expressions = found->string();
    } else if (!isFile(expressions)) {
        error = "the expression text " + expressions + " does not exist";
        return false;
    }
    // drawFace copies the path into this fixed array. A path exactly as long as the array leaves
    // no room for the closing zero, hence >= and not >.
    if (expressions.size() >= sizeof runtime::horrorFaceanimPath) {
        error = "the expression text's path is too long: " + expressions;
        return false;
    }

    resources = options.resources.empty() ? bundle.root().string() : options.resources;
    std::error_code failure;
    if (!std::filesystem::is_directory(resources, failure)) {
        error = "the resources folder " + resources + " does not exist";
        return false;
    }
    // The texture files the package loader opens beside the application, for
    // the kind of eyes the face has.
    const bool photoEyes =
        runtime::readRecordI32(package.data() + runtime::kPackageLengthWordSize + runtime::kRecordFlagsOffset) != 0;
    // The chosen table maps a loader position to an index in faceTextureFiles. Positions 2 to 8
    // are checked, both ends included, so seven files must exist.
    const int32_t* slots = photoEyes ? runtime::photoEyeTextureSlots : runtime::drawnEyeTextureSlots;
    for (int position = kFirstFilePosition; position <= kLastFilePosition; ++position) {
        const std::filesystem::path texture =
            std::filesystem::path(resources) / runtime::faceTextureFiles[slots[position]].name;
        if (!isFile(texture)) {
            error = "the texture file " + texture.string() + " is missing";
            return false;
        }
    }
    return true;
}

bool drawFace(const Options& options, std::string& error)
{
    std::vector<uint8_t> package;
    std::string expressions;
    std::string resources;
    if (!checkInputs(options, package, expressions, resources, error))
        return false;

    OffscreenFrame view;
    if (!view.open(options.width, options.height, error))
        return false;

    // Declared after view and so destroyed before it: the face is released while the GL context is
    // still current.
    LoadedFace loaded;
    if (!runtime::zuInit(&loaded.renderContext, nullptr)) {
        error = "the face runtime cannot start";
        return false;
    }
    loaded.renderContext.resetDepthTest = 1;
    // readHorrorFaceanim takes no argument, so the path goes in through the global first. The
    // reading comes before the load, which is handed horrorExpressionTable.
    std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", expressions.c_str());
    if (!runtime::readHorrorFaceanim()) {
        error = "cannot read the expression text " + expressions;
        return false;
    }
    loaded.face = runtime::zuLoadFacePackage(resources.c_str(), package.data(), package.size(), loaded.holders,
        loaded.images, &runtime::horrorExpressionTable, &loaded.renderContext);
    if (!loaded.face) {
        error = "cannot load the face in " + options.package + " (runtime error " +
            std::to_string(runtime::runtimeErrorCode) + ")";
        return false;
    }
    // applyPose uses these indices unchecked, so they are tested here: a face with 40 expressions
    // takes 0 to 39. Negative ones were refused by parseWeights.
    for (auto [index, weight] : options.weights) {
        if (index >= loaded.face->expressions.count) {
            error = "expression " + std::to_string(index) + " does not exist; the face has " +
                std::to_string(loaded.face->expressions.count);
            return false;
        }
    }
    // The head carries the face as far as the face player lets it.
    runtime::maskEyesAndMouth(loaded.face);
    applyPose(options, loaded.face);
    if (!options.items.empty()) {
        // putItemsOnFace is not passed a face, so the global has to name it first. wearsItems is
        // set before the call so that the destructor also calls removeItemsFromFace when putting
        // the items on fails.
        runtime::currentFace = loaded.face;
        loaded.wearsItems = true;
        if (!putItemsOnFace(options.items, error))
            return false;
    }

    // As the face player draws: the face square as high as the view, centred;
    // or framed on the face.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    // Without --face, a 320x480 frame gets a side of 480 and x = (320 - 480) / 2 = -80, so 80
    // columns of the square are cut off on the left and on the right.
    int x = 0, y = 0, side = options.height;
    if (options.frameFace)
        faceViewport(*loaded.face, options.width, options.height, x, y, side);
    else
        x = (options.width - side) / 2;
    if (!runtime::zuDraw(loaded.face, x, y, side, side) || !view.context->presentRenderbuffer(GL_RENDERBUFFER_OES)) {
        error = "the frame could not be drawn";
        return false;
    }
    // Taken after presentRenderbuffer, which hands the drawn picture to the layer. The contours
    // are then plotted into these pixels, over the face, before they are encoded.
    os::GLSurface frame = view.layer->surface();
    if (options.contours)
        drawContours(loaded.face->chara, x, y, side, frame);
    const std::vector<uint8_t> png = framePng(frame, error);
    // framePng has already set error when it returns nothing.
    if (png.empty())
        return false;
    os::Error writeError;
    if (!os::writeFileAtomically(options.out, png, &writeError)) {
        error = "cannot write " + options.out + ": " + writeError.localizedDescription();
        return false;
    }
    return true;
}

} // namespace facedraw
