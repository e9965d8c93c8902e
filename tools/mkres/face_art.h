#pragma once

// Painted face parts: the eye strip, rows of teeth, lashes and lid shadows,
// each from a style record, in the layouts the face runtime draws them with.
// The default texture files beside the program (face_textures.h) and the
// eye and teeth items (item_art.h) are drawn by these.
//
// Eye strip: the photo eye's texture slides behind the eye opening with the
// look target; the runtime stretches it over 36 x 20 eye sizes, centred on
// the eye, of which the part between the eye corners (13.3 eye sizes, the
// middle third of the strip) shows. The iris is drawn at the middle, 45 % as
// wide as the opening, so the lids cover its top and bottom as on a real
// eye; the white darkens towards the corners.
//
// Teeth: an item rectangle centred on the mouth, as wide as the reference
// face's eye distance and as high; the mouth line lies at v = 0.266 (v up).
// The upper row hangs from the mouth line; the lower row stands behind the
// upper lip and comes into view when an expression drops the jaw. The lower
// picture also holds the mouth's inside (throat and tongue) above its gum.

#include "tools/mkres/procedural.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkres {

enum class PupilShape { Round, Slit, None };

struct EyeStyle {
    proc::Rgb sclera = proc::rgb(0xe9e4dc);
    proc::Rgb scleraCorner = proc::rgb(0xd9b8ae); // towards the corners
    double veins = 0.35;                          // 0 none .. 1 bloodshot
    proc::Rgb veinColor = proc::rgb(0xb0262a);
    double redness = 0.0;     // red flush of the whole white
    double irisRadius = 1.25; // iris units: 1.25 is a human iris
    proc::Rgb irisInner = proc::rgb(0x7a5a2e);
    proc::Rgb irisOuter = proc::rgb(0x3c2a18);
    double fibres = 0.6;
    double limbus = 0.7; // dark ring at the iris's edge
    double irisGlow = 0.0;
    PupilShape pupil = PupilShape::Round;
    double pupilRadius = 0.42; // iris units
    proc::Rgb pupilColor = proc::rgb(0x050404);
    double milky = 0.0; // clouding over iris and pupil
    proc::Rgb milkColor = proc::rgb(0xd8dde0);
    double catchlight = 1.0;
    uint32_t seed = 1;
};

enum class ToothShape { Even, Fangs, Shark, Needles, Tusks, Broken, Worn };

struct TeethStyle {
    ToothShape shape = ToothShape::Even;
    proc::Rgb enamel = proc::rgb(0xeee7d6);
    proc::Rgb root = proc::rgb(0xc9b48a); // towards the gum
    double stain = 0.15;                  // brown-yellow blotches
    double decay = 0.0;                   // dark holes and rot at the gum
    double blood = 0.0;                   // blood running from the gum
    double missing = 0.0;                 // share of teeth gone
    proc::Rgb gum = proc::rgb(0xa8464c);
    double metal = 0.0; // 1: gold or steel teeth
    proc::Rgb metalColor = proc::rgb(0xd6a93c);
    double length = 1.0; // tooth length factor
    uint32_t seed = 1;
};

// The eye strip, width x height (about 1.8 : 1), rows in texture order.
proc::Canvas paintEyeStrip(const EyeStyle& style, int width, int height);

// One row of teeth in the item rectangle, side x side, rows in texture order.
proc::Canvas paintTeeth(const TeethStyle& style, bool upper, int side);

// The lash and shadow texture of photo eyes, side x side: below v = 0.5 the
// soft shadow the lid casts (also the mouth-line shadow); between v = 0.52
// and 0.75 the upper lashes of a closing lid: the dark line of their roots
// at v = 0.75 and fine lashes about half as long as the band, curving
// outwards.
proc::Canvas paintLashesAndShadows(int side);

} // namespace mkres
