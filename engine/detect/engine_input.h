#pragma once

// Process-wide values the synthesis controller hands the face engine. Inline
// variables at the bottom of the engine (as with engine_paths.h), so every
// stage reads them by including this header.
//
// The engine keeps no locks: the controller writes these on the requesting
// thread or in its run, and one run at a time reads them.

#include <cstdint>

namespace engine {

// The engine's input photo: 4 bytes a pixel, rows of width x 4 bytes without
// gaps. It does not own the pixels; they belong to the controller's picked
// image or re-entry copy, which clear this record when they free them.
struct EngineInputImage {
    uint8_t* pixels = nullptr;
    int32_t width = 0;
    int32_t height = 0;
};

inline EngineInputImage engineInputImage;

// Factor of the vertical mapping of the head contour, read by the recognition
// (1 maps the whole work image). The application sets 1.0.
inline float contourImageFact = 1.0f;

} // namespace engine
