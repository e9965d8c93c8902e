/*
 * Builds the default face textures in memory and puts them at the root of the bundle tree. Colour
 * pictures come from the face painters as canvases and go through tgaOf; the masks are sampled
 * from short formulas into gray values and go through grayTgaOf. Both routes end in tgaFile, which
 * lays out the finished file.
 */
#include "tools/mkres/face_textures.h"

#include "runtime/platform/tgawrite.h"
#include "tools/mkres/face_art.h"

#include <stdexcept>

namespace mkres {

using namespace proc;

namespace {

// The writer is given the space behind the header as its pixel buffer, so the pixels need no
// second copy; the header is kept apart and copied to the front at the end. The caller's array
// must hold width x height pixels of the given format. A failed encoding throws.
std::vector<uint8_t> tgaFile(const uint8_t* pixels, int width, int height, int32_t format)
{
    const size_t bytes = size_t(width) * height * runtime::tgaFormatBytes(format);
    std::vector<uint8_t> file(runtime::kTgaHeaderSize + bytes);
    runtime::TgaWriteBuffer buffer{{}, file.data() + runtime::kTgaHeaderSize, bytes};
    if (!runtime::writeTGA(&buffer, pixels, width, height, format, format))
        throw std::runtime_error("cannot encode a TGA texture");
    std::copy(buffer.header, buffer.header + runtime::kTgaHeaderSize, file.begin());
    return file;
}

// A gray mask of side x side from value(x, y), x and y in [-1, 1].
template<typename Value>
std::vector<uint8_t> grayMask(int side, Value value)
{
    std::vector<uint8_t> values(size_t(side) * side);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            // Samples at pixel centres, which keeps the mask symmetrical: with side 64, column 0
            // gives x = -0.984 and column 63 gives 0.984.
            const double x = (column + 0.5) / side * 2 - 1, y = (row + 0.5) / side * 2 - 1;
            values[size_t(row) * side + column] = toByte(value(x, y));
        }
    }
    return values;
}

} // namespace

std::vector<uint8_t> tgaOf(const Canvas& canvas)
{
    const std::vector<uint8_t> rgba = canvas.rgbaBytes();
    return tgaFile(rgba.data(), canvas.width(), canvas.height(), runtime::TGA_FORMAT_RGBA);
}

std::vector<uint8_t> grayTgaOf(const std::vector<uint8_t>& values, int side)
{
    return tgaFile(values.data(), side, side, runtime::TGA_FORMAT_GRAY);
}

void addFaceTextures(BundleTree& tree)
{
    tree.add("shadow_eyelash.tga", tgaOf(paintLashesAndShadows(256)));

    // The default eye: a living brown eye with a few veins, its white as
    // dim as a photo shows it.
    EyeStyle eye;
    eye.irisInner = rgb(0x7a5530);
    eye.irisOuter = rgb(0x33241a);
    eye.veins = 0.25;
    eye.sclera = rgb(0xe2dcd4);
    eye.scleraCorner = rgb(0xcdb4aa);
    tree.add("eye_base.tga", tgaOf(paintEyeStrip(eye, 256, 128)));

    // The default teeth: plain, slightly yellowed.
    TeethStyle teeth;
    tree.add("upper_teeth.tga", tgaOf(paintTeeth(teeth, true, 128)));
    tree.add("lower_teeth.tga", tgaOf(paintTeeth(teeth, false, 128)));

    // Masks drawn white with this alpha: a pupil, an iris ring with fibres,
    // a highlight.
    constexpr int kMaskSide = 64;
    tree.add("pupil.tga",
        grayTgaOf(grayMask(kMaskSide, [](double x, double y) { return smoothstep(0.92, 0.82, std::hypot(x, y)); }),
            kMaskSide));
    tree.add("iris.tga",
        grayTgaOf(grayMask(kMaskSide,
                      [](double x, double y) {
                          const double r = std::hypot(x, y), a = std::atan2(y, x);
                          // The noise is looked up by the cosine and sine of the angle, not the
                          // angle itself, so the fibres join without a seam where atan2 jumps from
                          // pi to -pi.
                          const double fibres = 0.75 + 0.25 * fbm(std::cos(a) * 9 + r, std::sin(a) * 9 + r, 3, 5);
                          return smoothstep(0.95, 0.88, r) * smoothstep(0.3, 0.4, r) * fibres;
                      }),
            kMaskSide));
    tree.add("eye_reflect.tga",
        grayTgaOf(grayMask(kMaskSide,
                      [](double x, double y) {
                          // An ellipse centred at (-0.25, 0.3): it has faded out 0.55 x 0.8 = 0.44
                          // away along x and 0.55 x 0.6 = 0.33 away along y.
                          return 0.9 * smoothstep(0.55, 0.1, std::hypot((x + 0.25) / 0.8, (y - 0.3) / 0.6));
                      }),
            kMaskSide));
}

} // namespace mkres
