#pragma once

// A process-wide value the synthesis controller hands the face engine. An
// inline variable at the bottom of the engine (as with engine_paths.h), so
// every stage reads it by including this header.
//
// The engine keeps no locks: the controller writes it before its runs, and
// one run at a time reads it.

namespace engine {

// Factor of the vertical mapping of the head contour, read by the recognition
// (1 maps the whole work image). The application sets 1.0.
inline float contourImageFact = 1.0f;

} // namespace engine
