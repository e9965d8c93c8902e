// The photo's own open mouth on a face texture. A smiling or laughing photo
// shows its teeth and the dark inside of its mouth between the lips. The
// face's ordinary opening is cut below the photo's upper teeth, so that they
// stay with the face as it talks; but a mouth wearing teeth items (the dark
// inside and the items' teeth) must cover the photo's mouth, or two sets of
// teeth show, the photo's above the items'. The open mouth is found across
// the mouth line, column by column: the run of teeth (light, little
// saturated, unlike the skin and the lips) and dark inside nearest the
// line, ending at the lips on both sides; the columns' runs that join up
// make the opening. A gray photo's teeth cannot be told from its lips
// by colour: its mouth counts as closed. Beyond the opening's ends, where
// the photo's teeth run on into the lips' corners too faint to be found,
// and above its top, where their tips blur into the upper lip, they are
// painted over with the lips around them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "runtime/lib/face_records.h"

namespace runtime {

// A texel of the face texture painted over, and its new colour.
struct TexelPaint {
    size_t texel;
    uint8_t rgb[3];
};

struct PhotoMouth {
    // 255 inside the photo's open mouth, softened at its edge, one byte a
    // texel of the face texture; empty when the photo's mouth is closed.
    std::vector<uint8_t> mask;
    // How far the opening's top lies above the mouth line in the middle of
    // the mouth (texture units, 0 or more): where the upper lip's inner edge
    // is, from which the items' upper teeth hang.
    float topLift = 0.0f;
    // The photo's teeth beyond the opening's ends and above its top,
    // painted as the lips around them.
    std::vector<TexelPaint> lipPaint;
};

// The open mouth of the face texture `rgba` (width x height, rows as the
// texture's: row r at face height r / height) around the chara's mouth line.
PhotoMouth findPhotoMouth(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height);

// Makes `rgba` (count texels) see-through inside the mask: each alpha is
// multiplied by 255 - mask.
void clearPhotoMouth(uint8_t* rgba, size_t count, const std::vector<uint8_t>& mask);

// Paints the texels of `rgba` (count texels) as `paint` has them.
void paintPhotoMouth(uint8_t* rgba, size_t count, const std::vector<TexelPaint>& paint);

} // namespace runtime
