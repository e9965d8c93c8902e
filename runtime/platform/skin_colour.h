// Where a face texture shows the face's own skin by its colour. The head's
// outline the recognition fits runs past the face on a turned head (over
// the background beside the far cheek, or the hair behind the profile) and
// on a small face with a dark background; a skin part laid inside that
// outline alone covered the wall and the hair. The face's skin colour is
// taken from the middle of the face (between the eyes, down to above the
// mouth); away from the eyes and the mouth a texel whose colour lies outside
// that skin's range counts less as skin, fading over a few texels so the
// part's edge stays soft. Any darkness of the skin's hue passes for skin in
// shadow, save away from the eyes, the brows and the mouth, where a texel
// well below the skin's light counts as hair (auburn or brown hair has the
// skin's hue and only less light).
#pragma once

#include <cstdint>
#include <vector>

#include "runtime/lib/face_records.h"

namespace runtime {

// How much each texel of the face texture (`rgba`, width x height, rows as
// the texture's: row r at face height r / height) halved in each direction
// is the face's skin by its colour: 255 skin, 0 not skin; texels near the
// eyes and the mouth (the quadrilateral of the eyes' outer corners and the
// mouth's corners, widened by a sixth of the eye distance) are skin
// whatever their colour (brows, lips, a moustache, glasses), save dark hair
// that falls across them from outside (a strand over a turned head's far
// cheek). All 255 when the chara's eyes and mouth give no face to sample.
std::vector<uint8_t> skinColourWeights(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height);

// How much each texel of the face texture halved in each direction is dark
// hair that falls across the face near the eyes and the mouth from outside
// (255 hair, 0 not), with the soft edge skinColourWeights gives it: a strand
// hanging over a turned head's far cheek beside the mouth's corner. All 0
// when the chara's eyes and mouth give no face to sample.
std::vector<uint8_t> hairAcrossFace(const FaceChara& chara, const uint8_t* rgba, int32_t width, int32_t height);

} // namespace runtime
