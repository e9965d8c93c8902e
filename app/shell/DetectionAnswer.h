#pragma once

// The answer of the last detection run: the work image it ran on (owned by
// the synthesis controller) and, when it found a face, the right eye, the
// left eye and the mouth, each x then y, in the point editor's normalised
// coordinates. Written on the synthesis worker thread, read on the main
// thread only after the worker has queued the editor's opening.

#include "app/state/ImageUtil.h"

#include <array>
#include <cstdint>
#include <optional>
#include <span>

class DetectionAnswer {
public:
    // A face was found: `points` (six floats, living in the caller's frame)
    // are copied before this returns.
    void setFound(const uint32_t* image, int32_t width, int32_t height, const float* points);
    // No face: the editor opens without points.
    void setNotFound(const uint32_t* image, int32_t width, int32_t height);

    bool found() const { return m_found; }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    // The points of the last face found (zeros before one was).
    std::span<const float, 6> points() const { return std::span<const float, 6>(m_points.data(), 6); }
    // The points for the editor: none when no face was found.
    std::optional<std::array<float, 6>> editorPoints() const;

    // A copy of the work image as the editor shows it: turned upside down
    // when a face was found, mirrored left to right when not. Null when the
    // run left no image (or no memory for the copy).
    PixelBytes editorImage() const;

private:
    const uint32_t* m_image = nullptr;
    int32_t m_width = 0;
    int32_t m_height = 0;
    std::array<float, 8> m_points{};
    bool m_found = false;
};
