// Test and benchmark helpers: generated face-part pictures (a beard, blond
// hair, a corpse-pale skin, bloodshot eyes, fangs) and the item folders the
// face-part loader reads, written as the bundle stores them (layer texts,
// scrambled PNG item files).
#pragma once

#include <png.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "os/graphics/png_test_util.h"
#include "runtime/platform/item_file_test_util.h"
#include "tests/support/faces/face_drawing.h"

namespace runtime::test {

// Control points of the generated items: eyes at 0.75, mouth at 0.45 of the
// beard image; eyes at 0.7, mouth at 0.4 of the hair image.
inline const char* const kBeardText = "6\n0.5 0.95\n0.9 0.75\n0.85 0.45\n0.5 0.05\n0.15 0.45\n0.1 0.75\n";
inline const char* const kHairText = "6\n0.5 0.98\n0.92 0.7\n0.88 0.4\n0.5 0.02\n0.12 0.4\n0.08 0.7\n";

inline double smooth(double edge0, double edge1, double x)
{
    return sample::smoothstep(edge0, edge1, x);
}

// A full beard with a moustache, RGBA rows top first (as in a PNG file):
// dark brown strands over the jaw below the mouth, sideburns up to the eyes,
// open at the lips.
inline Bytes generatedBeardPicture(int side)
{
    Bytes rgba(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side;
            const double v = 1.0 - (row + 0.5) / side;
            const double jaw = std::pow((u - 0.5) / 0.42, 2) + std::pow((v - 0.47) / 0.44, 2);
            const double inside = smooth(1.0, 0.9, jaw);
            const double belowMouth = smooth(0.52, 0.46, v);
            const double sideburn = smooth(0.28, 0.34, std::fabs(u - 0.5)) * smooth(0.78, 0.72, v);
            const double lips = smooth(1.0, 0.8, std::pow((u - 0.5) / 0.13, 2) + std::pow((v - 0.45) / 0.05, 2));
            const double moustache = smooth(1.0, 0.8, std::pow((u - 0.5) / 0.17, 2) + std::pow((v - 0.53) / 0.035, 2));
            const double cover = std::max(inside * std::max(belowMouth, sideburn) * (1.0 - lips), moustache);
            const double strands = 0.5 + 0.5 * std::sin(u * 90.0 + 4.0 * std::sin(v * 31.0));
            uint8_t* p = &rgba[(size_t(row) * side + column) * 4];
            p[0] = sample::byte(52 + 40 * strands);
            p[1] = sample::byte(34 + 26 * strands);
            p[2] = sample::byte(22 + 14 * strands);
            p[3] = sample::byte(235 * cover);
        }
    }
    return rgba;
}

// Blond hair over the top of the head down to the eyes at the sides, as an
// RGB plane and an alpha plane, rows bottom first.
inline void generatedHairPlanes(int side, Bytes& rgb, Bytes& alpha)
{
    rgb.assign(size_t(side) * side * 3, 0);
    alpha.assign(size_t(side) * side, 0);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side;
            const double v = (row + 0.5) / side;
            const double dome = std::pow((u - 0.5) / 0.47, 2) + std::pow((v - 0.68) / 0.22, 2);
            const double fringe = 0.79 - 0.025 * std::cos((u - 0.5) * 40.0);
            const double top = smooth(fringe - 0.01, fringe + 0.01, v);
            const double sides = smooth(0.34, 0.38, std::fabs(u - 0.5)) * smooth(0.55, 0.6, v);
            const double cover = smooth(1.0, 0.93, dome) * std::max(top, sides);
            const double strands = 0.5 + 0.5 * std::sin(u * 120.0 + 5.0 * std::sin(v * 17.0));
            const size_t k = size_t(row) * side + column;
            rgb[3 * k] = sample::byte(196 + 40 * strands);
            rgb[3 * k + 1] = sample::byte(150 + 36 * strands);
            rgb[3 * k + 2] = sample::byte(70 + 20 * strands);
            alpha[k] = sample::byte(255 * cover);
        }
    }
}

// The hair planes as one RGBA picture, rows top first (as in a PNG file).
inline Bytes generatedHairPicture(int side)
{
    Bytes rgb, alpha;
    generatedHairPlanes(side, rgb, alpha);
    Bytes rgba(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        const size_t from = size_t(side - 1 - row) * side;
        for (int column = 0; column < side; ++column) {
            uint8_t* p = &rgba[(size_t(row) * side + column) * 4];
            std::copy_n(&rgb[(from + column) * 3], 3, p);
            p[3] = alpha[from + column];
        }
    }
    return rgba;
}

// A skin over the face (the beard text's frame: eyes at 0.75, mouth at 0.45):
// grey-green, mottled, with dark veins and sunken rings around the eyes, open
// at the eyes and the mouth. Rows top first.
inline Bytes generatedSkinPicture(int side)
{
    Bytes rgba(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side;
            const double v = 1.0 - (row + 0.5) / side;
            const double face = std::pow((u - 0.5) / 0.42, 2) + std::pow((v - 0.5) / 0.46, 2);
            double cover = smooth(1.0, 0.85, face) * smooth(0.9, 0.84, v);
            double ring = 0.0;
            for (double cx : {0.3, 0.7}) {
                const double d = std::pow((u - cx) / 0.13, 2) + std::pow((v - 0.75) / 0.08, 2);
                cover *= smooth(0.35, 0.6, d);
                ring = std::max(ring, smooth(1.8, 0.6, d));
            }
            cover *= smooth(0.5, 0.9, std::pow((u - 0.5) / 0.2, 2) + std::pow((v - 0.45) / 0.07, 2));
            const double mottle = 0.5 + 0.25 * std::sin(u * 37.0 + 3.0 * std::sin(v * 23.0)) +
                0.25 * std::sin(v * 41.0 + 2.0 * std::cos(u * 19.0));
            const double vein = smooth(0.992, 1.0, std::sin(u * 23.0 + 5.0 * std::sin(v * 9.0))) *
                smooth(0.3, 0.7, std::sin(v * 17.0 + u * 5.0));
            sample::Rgb c = {150 + 30 * mottle, 168 + 26 * mottle, 140 + 20 * mottle};
            c = sample::mix(c, sample::Rgb{70, 40, 60}, 0.6 * vein);
            c = sample::mix(c, sample::Rgb{50, 30, 40}, 0.7 * ring);
            uint8_t* p = &rgba[(size_t(row) * side + column) * 4];
            p[0] = sample::byte(c.r);
            p[1] = sample::byte(c.g);
            p[2] = sample::byte(c.b);
            p[3] = sample::byte(200 * cover);
        }
    }
    return rgba;
}

// An eye strip like the face's own eye texture: a bloodshot white, a pale
// yellow iris and a pinpoint pupil. Rows top first.
inline Bytes generatedEyePicture(int width, int height)
{
    Bytes rgba(size_t(width) * height * 4);
    for (int row = 0; row < height; ++row) {
        for (int column = 0; column < width; ++column) {
            const double fx = ((column + 0.5) / width - 0.5) * 0.108;
            const double fy = ((row + 0.5) / height - 0.5) * 0.06;
            const double r = std::sqrt(fx * fx + fy * fy);
            const double angle = std::atan2(fy, fx);
            const double vein = smooth(0.9, 1.0, std::sin(angle * 9.0 + 40.0 * r)) * smooth(0.012, 0.03, r);
            sample::Rgb c = {236, 214, 200};
            c = sample::mix(c, sample::Rgb{190, 40, 40}, 0.8 * vein + 0.4 * smooth(0.02, 0.05, std::fabs(fx)));
            c = sample::mix(c, sample::Rgb{226, 206, 120}, smooth(0.0108, 0.0098, r));
            c = sample::mix(c, sample::Rgb{10, 8, 8}, smooth(0.0022, 0.0016, r));
            uint8_t* p = &rgba[(size_t(row) * width + column) * 4];
            p[0] = sample::byte(c.r);
            p[1] = sample::byte(c.g);
            p[2] = sample::byte(c.b);
            p[3] = 255;
        }
    }
    return rgba;
}

// A row of yellowed fangs in the band v0..v1 of the item rectangle, their
// points toward v1 when `pointUp`, else toward v0. Rows top first.
inline Bytes generatedFangPicture(int side, double v0, double v1, bool pointUp)
{
    Bytes rgba(size_t(side) * side * 4);
    for (int row = 0; row < side; ++row) {
        for (int column = 0; column < side; ++column) {
            const double u = (column + 0.5) / side;
            const double v = 1.0 - (row + 0.5) / side;
            const double across = std::fabs(std::fmod((u - 0.3) / 0.08, 1.0) - 0.5) * 2; // 0 mid-tooth, 1 at gaps
            const double along = std::clamp((pointUp ? v - v0 : v1 - v) / (v1 - v0), 0.0, 1.0);
            const bool inTooth = u > 0.3 && u < 0.7 && v >= v0 && v <= v1 && across < 1.0 - along;
            uint8_t* p = &rgba[(size_t(row) * side + column) * 4];
            p[0] = sample::byte(226 - 60 * along);
            p[1] = sample::byte(214 - 70 * along);
            p[2] = sample::byte(160 - 70 * along);
            p[3] = inTooth ? 255 : 0;
        }
    }
    return rgba;
}

// An 8-bit map as a gray PNG (its green channel is the map), rows top first.
inline Bytes grayMapPng(const Bytes& map, int side)
{
    Bytes rgba(map.size() * 4);
    for (size_t k = 0; k < map.size(); ++k) {
        std::fill_n(&rgba[4 * k], 3, map[k]);
        rgba[4 * k + 3] = 255;
    }
    return os::test::writePng({"map", PNG_COLOR_TYPE_GRAY, 8}, rgba, side, side);
}

inline Bytes rgbaPng(const Bytes& rgba, int width, int height)
{
    return os::test::writePng({"item", PNG_COLOR_TYPE_RGBA, 8}, rgba, width, height);
}

inline bool writeText(const std::filesystem::path& path, const char* text)
{
    return writeFile(path.string(), Bytes(text, text + std::strlen(text)));
}

// The kinds of item folder the helpers write.
enum class ItemFolderKind {
    Beard,     // special item, beard type: edpr12, hige, higez, trsmap
    Hair,      // special item, hair type: edpr11, hair, hairz
    BothTexts, // special item with both texts and beard pictures: beard type
    NoText,    // special item with pictures but neither text: nothing attached
    Skin,      // edpr12, hige
    Eyes,      // eyebase
    Teeth,     // lower_teeth, upper_teeth
};

// Writes an item folder of `kind` at `folder` (made as needed).
// Ensures: true when every file was written.
inline bool writeItemFolder(const std::filesystem::path& folder, ItemFolderKind kind)
{
    std::filesystem::create_directories(folder);
    const auto item = [&](const char* name, const Bytes& png) {
        return writeItemFile((folder / (std::string(name) + ".dll")).string(), png);
    };
    const auto depth = [](int side, double peak) {
        return grayMapPng(grayPixels(side, true,
                              [peak](double u, double v) {
                                  return 120 +
                                      peak * std::exp(-(std::pow((u - 0.5) / 0.3, 2) + std::pow((v - 0.4) / 0.3, 2)));
                              }),
            side);
    };
    constexpr int kSide = 128;
    switch (kind) {
    case ItemFolderKind::Beard:
    case ItemFolderKind::BothTexts:
        return writeText(folder / "edpr12.txt", kBeardText) &&
            (kind != ItemFolderKind::BothTexts || writeText(folder / "edpr11.txt", kHairText)) &&
            item("hige", rgbaPng(generatedBeardPicture(kSide), kSide, kSide)) && item("higez", depth(16, 100)) &&
            item("trsmap", grayMapPng(Bytes(8 * 8, 255), 8));
    case ItemFolderKind::NoText:
        return item("hige", rgbaPng(generatedBeardPicture(kSide), kSide, kSide)) && item("higez", depth(16, 100));
    case ItemFolderKind::Hair:
        return writeText(folder / "edpr11.txt", kHairText) &&
            item("hair", rgbaPng(generatedHairPicture(kSide), kSide, kSide)) && item("hairz", depth(16, 60));
    case ItemFolderKind::Skin:
        return writeText(folder / "edpr12.txt", kBeardText) &&
            item("hige", rgbaPng(generatedSkinPicture(kSide), kSide, kSide));
    case ItemFolderKind::Eyes:
        return item("eyebase", rgbaPng(generatedEyePicture(128, 64), 128, 64));
    case ItemFolderKind::Teeth:
        return item("lower_teeth", rgbaPng(generatedFangPicture(64, 0.30, 0.36, true), 64, 64)) &&
            item("upper_teeth", rgbaPng(generatedFangPicture(64, 0.20, 0.262, false), 64, 64));
    }
    return false;
}

} // namespace runtime::test
