#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

namespace os {

// Byte order of a presented surface's pixels: RGBA as GL reads them, or BGRA
// (the order of 32-bit ARGB pixels on a little-endian machine).
enum class GLSurfaceFormat { rgba, bgra };

// The pixels of the last frame a GLLayer presented: `width` x `height`,
// 8 bits per channel, top row first, `stride()` bytes per row.
struct GLSurface {
    int width = 0;
    int height = 0;
    GLSurfaceFormat format = GLSurfaceFormat::rgba;
    std::vector<uint8_t> pixels;

    size_t stride() const { return static_cast<size_t>(width) * 4; }
    const uint8_t* pixel(int x, int y) const { return pixels.data() + y * stride() + x * 4; }
};

// The GL drawable behind a view. A GLContext gives a renderbuffer its colour
// storage from the layer (GLContext::renderbufferStorage) and, on present,
// reads that renderbuffer back into the layer's surface and hands the surface
// to the layer's present handler, where a window shows it.
class GLLayer {
public:
    GLLayer() = default;
    GLLayer(float width, float height);

    // Size of the layer in points; storage made from it is this size rounded,
    // one pixel per point.
    float width() const { return m_width; }
    float height() const { return m_height; }
    void setSize(float width, float height);
    int pixelWidth() const;
    int pixelHeight() const;

    // An opaque layer presents every pixel with alpha 255: what lies beneath
    // it never shows through, whatever alpha the drawing left behind.
    bool isOpaque() const { return m_opaque; }
    void setOpaque(bool opaque) { m_opaque = opaque; }

    GLSurfaceFormat surfaceFormat() const { return m_surfaceFormat; }
    void setSurfaceFormat(GLSurfaceFormat format) { m_surfaceFormat = format; }

    // The last presented frame; empty before the first present.
    const GLSurface& surface() const { return m_surface; }

    // Called after each present with the new surface, on the presenting thread.
    void setOnPresent(std::function<void(const GLSurface&)> handler) { m_onPresent = std::move(handler); }

private:
    friend class GLContext;

    float m_width = 0;
    float m_height = 0;
    bool m_opaque = false;
    GLSurfaceFormat m_surfaceFormat = GLSurfaceFormat::rgba;
    GLSurface m_surface;
    std::function<void(const GLSurface&)> m_onPresent;
};

} // namespace os
