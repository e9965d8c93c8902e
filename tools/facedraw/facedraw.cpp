#include "tools/facedraw/facedraw.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

#include "os/data/Bundle.h"
#include "os/data/atomic_file.h"
#include "os/gl/GLContext.h"
#include "os/gl/GLLayer.h"
#include "os/gl/view_framebuffer.h"
#include "os/graphics/BitmapContext.h"
#include "runtime/lib/face_model.h"
#include "runtime/lib/horror_faceanim.h"
#include "runtime/lib/rendeng.h"
#include "runtime/platform/face_package.h"

namespace facedraw {

const char* const kUsage = "usage: facedraw PACKAGE [--weights I:W[,I:W...]] [--blink C] [--look X,Y]\n"
                           "                [--size WxH] [--expressions FILE] [--resources DIR] --out FILE.png\n"
                           "  --weights      expression I at weight W (0 to 1); others stay 0\n"
                           "  --blink        eyelid closure of both eyes, 0 open to 1 closed\n"
                           "  --look         eye look target, normalised face offsets\n"
                           "  --size         frame size in pixels (default 320x480, as the display)\n"
                           "  --expressions  expression text (default: faceanim_horror.txt of the bundle)\n"
                           "  --resources    folder of the texture files beside the application\n"
                           "                 (default: the bundle)\n"
                           "       facedraw play PACKAGE ...  plays the face through the animation director\n"
                           "                 (facedraw play --help)\n";

namespace {

constexpr int kMaxSide = 4096;

// Parses the whole of `text` as a number; false for anything else.
bool parseFloat(std::string_view text, float& value)
{
    const std::string copy(text);
    char* end = nullptr;
    value = std::strtof(copy.c_str(), &end);
    return !copy.empty() && end == copy.c_str() + copy.size();
}

bool parseInt(std::string_view text, int& value)
{
    const std::string copy(text);
    char* end = nullptr;
    const long parsed = std::strtol(copy.c_str(), &end, 10);
    if (copy.empty() || end != copy.c_str() + copy.size() || parsed < -kMaxSide || parsed > kMaxSide)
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

bool parseWeights(std::string_view text, Options& options)
{
    while (!text.empty()) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        std::string_view index, weight;
        int i = 0;
        float w = 0;
        if (!splitPair(item, ':', index, weight) || !parseInt(index, i) || i < 0 || !parseFloat(weight, w))
            return false;
        options.weights.emplace_back(i, w);
        text = comma == std::string_view::npos ? std::string_view() : text.substr(comma + 1);
    }
    return !options.weights.empty();
}

struct LoadedFace {
    runtime::RenderContext renderContext{};
    runtime::TextureId* holders[runtime::kFaceTextureSlots] = {};
    uint8_t* images[runtime::kGrayImageSlots] = {};
    runtime::FaceModel* face = nullptr;

    ~LoadedFace()
    {
        if (face)
            runtime::zuReleaseFacePackage(face, holders, images);
        runtime::runtimeRenderContext = nullptr;
    }
};

void applyPose(const Options& options, runtime::FaceModel* face)
{
    std::vector<float> weights(face->expressionCount, 0.0f);
    for (auto [index, weight] : options.weights)
        weights[index] = weight;
    runtime::zuSetExpressionWeights(face, weights.data());
    for (int side = 0; side < 2; ++side) {
        face->eyelidCurves[side] = {{0, 0, 0, 0}, {1.0f, 0.7f, 0.49f, 0.343f}};
        face->eyelidClosure[side] = options.blink;
    }
    runtime::zuSetEyeLookPoint(face, 1.0f, options.look);
    runtime::photoEyesEnabled = 1;
}

} // namespace

OffscreenFrame::~OffscreenFrame()
{
    if (context && os::GLContext::current() == context.get()) {
        os::destroyViewFramebuffer(framebuffer);
        os::GLContext::setCurrent(nullptr);
    }
}

bool OffscreenFrame::open(int width, int height, std::string& error)
{
    os::Error glError;
    context = os::GLContext::create(&glError);
    if (!context || !os::GLContext::setCurrent(context.get())) {
        error = "no OpenGL ES context: " + glError.description();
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
    std::vector<uint8_t> pixels = frame.pixels;
    os::Error encodeError;
    const auto context = os::BitmapContext::create(
        pixels.data(), frame.width, frame.height, os::PixelFormat::RGBX, os::Origin::TopLeft, &encodeError);
    std::vector<uint8_t> png;
    if (context)
        png = context->makeImage()->pngData(&encodeError);
    if (png.empty())
        error = "cannot encode the frame: " + encodeError.description();
    return png;
}

bool parseArguments(int argc, const char* const* argv, Options& options, std::string& error)
{
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg.size() < 2 || arg.substr(0, 2) != "--") {
            if (!options.package.empty()) {
                error = "more than one package given";
                return false;
            }
            options.package = arg;
            continue;
        }
        if (i + 1 >= argc) {
            error = std::string(arg) + " needs a value";
            return false;
        }
        const std::string_view value = argv[++i];
        std::string_view first, second;
        if (arg == "--out") {
            options.out = value;
        } else if (arg == "--expressions") {
            options.expressions = value;
        } else if (arg == "--resources") {
            options.resources = value;
        } else if (arg == "--weights") {
            if (!parseWeights(value, options)) {
                error = "weights are INDEX:WEIGHT pairs separated by commas, not \"" + std::string(value) + "\"";
                return false;
            }
        } else if (arg == "--blink") {
            if (!parseFloat(value, options.blink) || options.blink < 0 || options.blink > 1) {
                error = "blink is a closure from 0 to 1, not \"" + std::string(value) + "\"";
                return false;
            }
        } else if (arg == "--look") {
            if (!splitPair(value, ',', first, second) || !parseFloat(first, options.look[0]) ||
                !parseFloat(second, options.look[1])) {
                error = "look is X,Y, not \"" + std::string(value) + "\"";
                return false;
            }
        } else if (arg == "--size") {
            if (!splitPair(value, 'x', first, second) || !parseInt(first, options.width) ||
                !parseInt(second, options.height) || options.width < 1 || options.height < 1) {
                error = "size is WIDTHxHEIGHT (1 to 4096 each), not \"" + std::string(value) + "\"";
                return false;
            }
        } else {
            error = "unknown option " + std::string(arg);
            return false;
        }
    }
    if (options.package.empty() || options.out.empty()) {
        error = options.package.empty() ? "no package given" : "no output file given (--out)";
        return false;
    }
    return true;
}

bool drawFace(const Options& options, std::string& error)
{
    os::Error readError;
    const std::optional<os::Bytes> package = os::readFile(options.package, &readError);
    if (!package || package->empty()) {
        error = "cannot read the package " + options.package +
            (package ? std::string(": it is empty") : ": " + readError.description());
        return false;
    }
    const os::Bundle bundle = os::Bundle::main();
    std::string expressions = options.expressions;
    if (expressions.empty()) {
        const auto found = bundle.pathForResource("faceanim_horror", "txt");
        if (!found) {
            error = "the bundle " + bundle.root().string() +
                " has no faceanim_horror.txt; give the expression text with --expressions";
            return false;
        }
        expressions = found->string();
    }
    const std::string resources = options.resources.empty() ? bundle.root().string() : options.resources;
    if (expressions.size() >= sizeof runtime::horrorFaceanimPath) {
        error = "the expression text's path is too long";
        return false;
    }

    OffscreenFrame view;
    if (!view.open(options.width, options.height, error))
        return false;

    LoadedFace loaded;
    if (!runtime::zuInit(&loaded.renderContext, nullptr)) {
        error = "the face runtime cannot start";
        return false;
    }
    loaded.renderContext.resetDepthTest = 1;
    std::snprintf(runtime::horrorFaceanimPath, sizeof runtime::horrorFaceanimPath, "%s", expressions.c_str());
    if (!runtime::readHorrorFaceanim()) {
        error = "cannot read the expression text " + expressions;
        return false;
    }
    loaded.face = runtime::zuLoadFacePackage(resources.c_str(), package->data(), package->size(), loaded.holders,
        loaded.images, &runtime::horrorExpressionTable, &loaded.renderContext);
    if (!loaded.face) {
        error = "cannot load the face in " + options.package + " (runtime error " +
            std::to_string(runtime::runtimeErrorCode) + ")";
        return false;
    }
    for (auto [index, weight] : options.weights) {
        if (index >= loaded.face->expressionCount) {
            error = "expression " + std::to_string(index) + " does not exist; the face has " +
                std::to_string(loaded.face->expressionCount);
            return false;
        }
    }
    applyPose(options, loaded.face);

    // As the face player draws: the face square as high as the view, centred.
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    const int side = options.height;
    if (!runtime::zuDraw(loaded.face, (options.width - side) / 2, 0, side, side) ||
        !view.context->presentRenderbuffer(GL_RENDERBUFFER_OES)) {
        error = "the frame could not be drawn";
        return false;
    }
    const std::vector<uint8_t> png = framePng(view.layer->surface(), error);
    if (png.empty())
        return false;
    os::Error writeError;
    if (!os::writeFileAtomically(options.out, png, &writeError)) {
        error = "cannot write " + options.out + ": " + writeError.description();
        return false;
    }
    return true;
}

} // namespace facedraw
