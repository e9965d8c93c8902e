#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace os {

// A 32-bit BGRA image in memory, the form movie frames are handed over in.
// Rows are `bytesPerRow()` bytes apart, top row first unless the buffer is
// marked bottom-up (rows straight from a GL read-back), in which case the
// consumer flips it while converting.
class PixelBuffer {
public:
    PixelBuffer(int width, int height)
        : m_width(width > 0 ? width : 0)
        , m_height(height > 0 ? height : 0)
        , m_bytes(std::size_t(m_width) * m_height * 4)
    {
    }

    int width() const { return m_width; }
    int height() const { return m_height; }
    int bytesPerRow() const { return m_width * 4; }
    uint8_t* baseAddress() { return m_bytes.empty() ? nullptr : m_bytes.data(); }
    const uint8_t* baseAddress() const { return m_bytes.empty() ? nullptr : m_bytes.data(); }

    bool rowsBottomUp() const { return m_rowsBottomUp; }
    void setRowsBottomUp(bool bottomUp) { m_rowsBottomUp = bottomUp; }

private:
    int m_width;
    int m_height;
    bool m_rowsBottomUp = false;
    std::vector<uint8_t> m_bytes;
};

} // namespace os
