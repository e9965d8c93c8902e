#pragma once

// Made-up face-free pictures of the kinds that documentation, help pages
// and screen shots are full of, drawn with cairo: charts (axes, ticks,
// lines, markers, bars, legends), diagrams (labelled boxes, nodes and
// arrows), pages of text and program listings, program windows (title bars,
// menus, lists with icons, check boxes, radio buttons, buttons, fields),
// line drawings and the black-and-white results of image processing. Their
// small circles, dots in rows and boxed words are what a face cascade
// trained on photographs alone most readily takes for eyes, and no folder
// of the face set holds enough of them.

#include "tools/train/photo.h"

#include <cstdint>

namespace train {

enum class MadeUpKind { Chart, Diagram, Text, Window, Drawing, Processed };
constexpr int32_t kMadeUpKinds = 6;

// Picture `index` of the made-up set of `seed`: its kind is index % 6, its
// size (300 to 1100 pixels wide, 220 to 900 high), layout, words, colours
// and tones come from a generator seeded by seed and index, so the same
// picture comes out on every run.
MadeUpKind madeUpKind(int32_t index);
Photo madeUpPicture(uint32_t seed, int32_t index);

} // namespace train
