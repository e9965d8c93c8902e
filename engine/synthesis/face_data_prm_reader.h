#pragma once

// Reading FaceData.prm, the file that carries the recognition's result to
// the synthesis, into the synthesis point table.
//
// The text is read line by line. A line is the bytes up to the first line
// feed, carriage return or zero byte (or the end of the text); exactly one
// terminator byte is skipped after each line, so a carriage return and line
// feed pair gives an empty line after the line it ends. The layout:
//   23 header lines (written to standard output, otherwise unused);
//   six times, for blocks k = 0 .. 5: a count line n ("At %d num = %d" is
//     printed), then n lines of two numbers x y (each point printed);
//   a count line m for the head contour, then m lines of two numbers.
// Anything after the last contour line is ignored.

#include "engine/synthesis/synth_state.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

constexpr int32_t kFaceDataHeaderLines = 23;
// The line buffer: a line holds at most kFaceDataLineCapacity - 1 bytes.
constexpr size_t kFaceDataLineCapacity = 1024;
// Fewest points of each block that the synthesis steps read (the jaw line
// and both eye outlines 12, both eyes 6, the mouth 5); every block holds at
// most kMaxSlotPoints.
constexpr int32_t kFaceDataBlockMinPoints[kFaceDataBlockCount] = {12, 6, 6, 5, 12, 12};
// Bounds of the head contour's point count.
constexpr int32_t kMaxHeadContourPoints = 4096;
// Every coordinate is a finite number within +-kMaxFaceDataCoordinate
// (points are normalised, so anything far outside 0..1 is damage).
constexpr float kMaxFaceDataCoordinate = 1000.0f;

// Parses the `length` bytes at `text` (no terminating zero needed; nothing
// past text + length is read).
// ensures: true, with slots 0 to 5 of state.pointTable holding the six
//   blocks, slots 6 to 30 kFillerPointCount points (0.5, 0.5) each, slot 31
//   and state.contourPoints / state.contourCount the head contour.
//   false, with `error` naming the line (counted from 1 as the reader splits
//   the text) and the fault, when the text ends before the lines its counts
//   announce, a line is longer than 1023 bytes, a count line holds no number
//   or a count outside its bounds, or a point line does not start with two
//   coordinates; state is then unchanged.
bool parseFaceDataPrm(const char* text, size_t length, SynthState& state, std::string& error);

} // namespace engine
