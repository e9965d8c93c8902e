#pragma once

// Pictures laid over the face: skins, beards and hair, painted in one
// canonical layout that their layer text hands to the runtime, which fits
// it to every face (the chin, mouth and eye heights and the face's sides at
// the mouth and at the eyes). In the picture (u right, v up, both 0..1):
//   chin at v 0.1, mouth line at 0.3, eye line at 0.5, top of the head at
//   0.94; the face's sides at u 0.24 / 0.76 (mouth line) and 0.2 / 0.8
//   (eye line); the eyes at u 0.374 / 0.626, the mouth corners at 0.336 /
//   0.664 (measured on the sample face's proportions).
// The picture's border is transparent: the runtime clamps texture lookups
// outside it to the edge.
//
// Also the expression thumbnails: a drawn face in the reference layout of
// the horror table, deformed by an expression as the runtime deforms a
// face (its lips on a patch of their own, black behind the opened mouth).

#include "tools/mkres/horror_table.h"
#include "tools/mkres/procedural.h"
#include "tools/mkres/recipe.h"

#include <cstdint>
#include <string>
#include <vector>

namespace mkres {

// Side of the picker's thumbnails, in pixels.
constexpr int kThumbSide = 96;

struct LayerPictures {
    proc::Canvas picture{1, 1};  // the layer picture, rows in texture order
    std::vector<uint8_t> depth;  // mapSide x mapSide, file order (top row first)
    std::vector<uint8_t> follow; // beards: how far each part follows the head, file order
    int mapSide = 0;
    std::string text; // the layer text (control points)
    proc::Canvas thumbnail{1, 1};
};

// Painted from a recipe ("style" chooses the look; see resources/items).
LayerPictures paintSkin(Recipe& recipe);
LayerPictures paintBeard(Recipe& recipe);
LayerPictures paintHair(Recipe& recipe);

proc::Canvas paintExpressionThumbnail(const HorrorExpression& expression);

} // namespace mkres
