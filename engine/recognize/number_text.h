#pragma once

#include <cstddef>
#include <cstdint>

// Numbers in the engine's text data files (templates, the mean head
// contour): tokens separated by white space, each a number in the C format
// (std::from_chars, so no locale), with an optional leading '+' as formatted
// stream input accepts it.
namespace engine {

// Parses up to `count` numbers from text[0 .. length) into out.
// returns: how many were read before the text ended (count when the text
//   holds more), or -1 - index at the first token that is not a finite
//   number (out[0 .. index) are then filled).
int32_t parseNumbers(const char* text, size_t length, float* out, int32_t count);

} // namespace engine
