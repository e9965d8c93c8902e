#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace engine {

// A photo that owns its pixels: 4 bytes a pixel in the order R, G, B, A, the
// top row first, rows of width x 4 bytes without gaps. It is what the
// engine's requests take and what the detection hands its stages.
class RgbaPhoto {
public:
    // The largest byte count a photo may have: its bytes are counted in
    // 32-bit integers elsewhere in the engine.
    static constexpr int64_t kMaxBytes = INT32_MAX;

    RgbaPhoto() = default;
    // A zero-filled photo of width x height pixels; empty when a side is not
    // positive or the bytes would exceed kMaxBytes.
    RgbaPhoto(int32_t width, int32_t height);
    // A copy of `pixels` (width x height x 4 bytes); empty under the same
    // conditions or when `pixels` is null.
    static RgbaPhoto copyOf(const uint8_t* pixels, int32_t width, int32_t height);

    bool empty() const { return m_pixels.empty(); }
    int32_t width() const { return m_width; }
    int32_t height() const { return m_height; }
    size_t byteCount() const { return m_pixels.size(); }
    uint8_t* data() { return m_pixels.data(); }
    const uint8_t* data() const { return m_pixels.data(); }

    // A turned copy: `quarterTurns` 1 and 3 turn by a quarter (the sides
    // exchanged), 2 by a half; any other value gives a plain copy.
    // 1: (x, y) <- (y, H - 1 - x); 3: (x, y) <- (W - 1 - y, x);
    // 2: (x, y) <- (W - 1 - x, H - 1 - y).
    RgbaPhoto rotated(int32_t quarterTurns) const;

    // Sets every pixel's alpha byte to 255.
    void makeOpaque();

private:
    std::vector<uint8_t> m_pixels;
    int32_t m_width = 0;
    int32_t m_height = 0;
};

} // namespace engine
